// What a directory listing's links name: the entries a release index is
// read from.

#include "readers/index_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace readers {
namespace {

constexpr const char* kPage = "https://download.rockylinux.org/pub/rocky/";

struct TargetCase {
  const char* name;
  const char* target;
  std::optional<std::string> entry;
};

using testsupport::PrintTo;

class EntryOfTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(EntryOfTarget, IsTheLastSegmentOfALinkBelowThePage) {
  EXPECT_EQ(ListingPage(kPage).EntryOf(GetParam().target), GetParam().entry) << GetParam().target;
}

constexpr std::nullopt_t kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Targets, EntryOfTarget,
    testing::Values(
        TargetCase{"DirectoryKeepsItsSlash", "9.4/", "9.4/"},
        TargetCase{"File", "CHECKSUM", "CHECKSUM"},
        TargetCase{"DeeperPathGivesItsLast", "9.4/isos/x86_64/", "x86_64/"},
        TargetCase{"AbsolutePathOnThePage", "/pub/rocky/9.4/", "9.4/"},
        TargetCase{"FullAddressOfTheSameHost", "https://download.rockylinux.org/pub/rocky/10.0/",
                   "10.0/"},
        TargetCase{"HostInOtherCase", "https://DOWNLOAD.rockylinux.org/pub/rocky/10.0/", "10.0/"},
        TargetCase{"PercentDecoded", "Rocky%2D9.4%20dvd.torrent", "Rocky-9.4 dvd.torrent"},
        TargetCase{"BrokenEscapeKept", "9.4%zz/", "9.4%zz/"},
        TargetCase{"FragmentDropped", "9.4/#top", "9.4/"},
        TargetCase{"RelativeParent", "../", kNone}, TargetCase{"AbsoluteParent", "/pub/", kNone},
        TargetCase{"TheRoot", "/", kNone}, TargetCase{"ThePageItself", "./", kNone},
        TargetCase{"SortingLink", "?C=N;O=D", kNone},
        TargetCase{"QueryOnAnEntry", "10.0/?C=M;O=A", kNone},
        TargetCase{"AnotherHost", "https://mirror.example.org/pub/rocky/10.1/", kNone},
        TargetCase{"AnotherHostWithoutScheme", "//mirror.example.org/pub/rocky/10.1/", kNone},
        TargetCase{"MailLink", "mailto:mirror@rockylinux.org", kNone},
        TargetCase{"FragmentOnly", "#top", kNone}, TargetCase{"NoTarget", "", kNone},
        TargetCase{"EncodedSlash", "9.4%2F", kNone}, TargetCase{"EncodedNul", "9.4%00/", kNone}),
    testsupport::CaseName());

TEST(EntryOfTarget, OnAPageWithoutTrailingSlashIsJudgedAgainstItsFolder) {
  const ListingPage page("https://kali.download/base-images/current");
  EXPECT_EQ(page.EntryOf("kali-linux-2024.1-installer-amd64.iso"),
            "kali-linux-2024.1-installer-amd64.iso");
  EXPECT_EQ(page.EntryOf("../"), std::nullopt);
}

// The listing reader takes targets, not the shortened texts, and keeps the
// page's order.
TEST(ListingEntries, ReadsTargetsInPageOrder) {
  const std::string html =
      "<a href=\"?C=N;O=D\">Name</a><a href=\"/pub/\">Parent Directory</a>"
      "<a href=\"Rocky-9.4-x86_64-dvd.torrent\">Rocky-9.4-x86_64-dv..&gt;</a>"
      "<a>no target</a><a href=\"9.4/\">9.4/</a>";
  util::Result<std::vector<std::string>> entries = ListingEntries(html, kPage);
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  EXPECT_EQ(entries.value(), (std::vector<std::string>{"Rocky-9.4-x86_64-dvd.torrent", "9.4/"}));
}

TEST(ListingEntries, OverItsBudgetNamesTheAddressAndGivesNoEntry) {
  std::string html;
  for (int i = 0; i < 2000; ++i) html += "<a href=\"9." + std::to_string(i) + "/\">x</a>";
  util::Result<std::vector<std::string>> entries =
      ListingEntries(html, "https://user:secret@download.rockylinux.org/pub/rocky/",
                     {size_t{64} << 10, std::chrono::seconds(10)});
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error().message(),
            "Get \"https://user:***@download.rockylinux.org/pub/rocky/\": the page needs more "
            "than 65536 bytes to parse");
}

}  // namespace
}  // namespace readers
