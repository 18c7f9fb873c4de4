// The catalog: what each word finds, what each row holds, and the record a
// row builds. The rows are read from the catalog itself, so a new row is
// checked without any change here.

#include "distros/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/release_match.h"
#include "readers/release_shape.h"
#include "support/case_name.h"

namespace distros {
namespace {

// A test's name holds letters, digits and "_" only: "ubuntu-mate" is
// "ubuntu_mate" there.
std::string WordOf(const testing::TestParamInfo<const Distro*>& info) {
  std::string name(info.param->word);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::vector<const Distro*> Rows() {
  std::vector<const Distro*> rows;
  for (const Distro& distro : Catalog()) rows.push_back(&distro);
  return rows;
}

class CatalogRow : public testing::TestWithParam<const Distro*> {};

TEST_P(CatalogRow, IsFoundByItsWordAlone) {
  const Distro& distro = *GetParam();
  EXPECT_EQ(FindDistro(distro.word), &distro);
  // Matching is exact and case-sensitive over the whole word: a text near
  // the word finds no row, or the row of another word that is that text
  // ("ubuntu" in "kubuntu").
  std::string upper(distro.word);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const std::string& other :
       {upper, std::string(distro.word) + " ", " " + std::string(distro.word),
        std::string(distro.word) + "40", std::string(distro.word.substr(1))}) {
    const Distro* found = FindDistro(other);
    EXPECT_TRUE(found == nullptr || found->word == other) << '"' << other << '"';
  }
  EXPECT_TRUE(LookUpDistro(distro.word).ok());
}

// A name made of an opening is the row's, and no other row's: no
// distribution takes another's torrents.
TEST_P(CatalogRow, OwnsTheNamesOfItsOpeningsAlone) {
  const Distro& distro = *GetParam();
  ASSERT_FALSE(distro.openings.empty());
  for (const common::Opening& opening : distro.openings) {
    std::string name = opening.dated == common::Dated::kYes ? "2025-05-13-" : "";
    name += std::string(opening.text) + "-1.0-x86_64.iso";
    EXPECT_TRUE(common::IsDistributionTorrent(name, distro.openings)) << name;
    for (const Distro& other : Catalog()) {
      if (&other == &distro) continue;
      EXPECT_FALSE(common::IsDistributionTorrent(name, other.openings))
          << name << " is " << other.word << "'s too";
    }
  }
}

TEST_P(CatalogRow, ReadsItsPagesFromItsOrigin) {
  const Distro& distro = *GetParam();
  EXPECT_TRUE(distro.origin.starts_with("https://")) << distro.origin;
  EXPECT_TRUE(distro.ReleaseIndexAddress().starts_with(distro.origin));
  EXPECT_FALSE(distro.releases.index_entries.empty());
  EXPECT_FALSE(distro.releases.in_names.empty());
}

// The record carries the row's openings, and the release only where the row
// takes one; no release stays no release.
TEST_P(CatalogRow, BuildsTheRecordOfARelease) {
  const Distro& distro = *GetParam();
  const common::Record record = distro.NewRecord("9.3 x");
  EXPECT_EQ(record.openings.data(), distro.openings.data());
  EXPECT_EQ(record.openings.size(), distro.openings.size());
  if (distro.takes_release == TakesRelease::kYes)
    EXPECT_EQ(record.release, "9.3 x");
  else
    EXPECT_EQ(record.release, std::nullopt);
  EXPECT_EQ(distro.NewRecord(std::nullopt).release, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Catalog, CatalogRow, testing::ValuesIn(Rows()), WordOf);

struct WhoseCase {
  const char* name;  // what the case shows
  const char* word;
  const char* torrent_name;
  const char* release;  // nullptr: every release
  bool matches;         // the row's record takes the torrent
};

using testsupport::PrintTo;

class CatalogOpenings : public testing::TestWithParam<WhoseCase> {};

// What remove, status and follow take as the row's: the names of another
// product that open with the same word are not.
TEST_P(CatalogOpenings, TakeTheRowsOwnImagesOnly) {
  const WhoseCase& c = GetParam();
  const Distro* distro = FindDistro(c.word);
  ASSERT_NE(distro, nullptr);
  const common::Record record =
      distro->NewRecord(c.release ? std::optional<std::string>(c.release) : std::nullopt);
  EXPECT_EQ(common::NameMatchesRelease(c.torrent_name, record.openings, record.release), c.matches)
      << c.torrent_name;
  if (c.release == nullptr) {
    EXPECT_EQ(common::IsDistributionTorrent(c.torrent_name, distro->openings), c.matches);
  }
}

constexpr const char* kEvery = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Names, CatalogOpenings,
    testing::Values(
        WhoseCase{"UbuntuDesktop", "ubuntu", "ubuntu-24.04.1-desktop-amd64.iso", kEvery, true},
        WhoseCase{"UbuntuRespin", "ubuntu", "ubuntu-24.04.5.1-desktop-amd64.iso", "24.04", true},
        WhoseCase{"UbuntuServerInLine", "ubuntu", "ubuntu-24.04.1-live-server-amd64.iso", "24",
                  true},
        WhoseCase{"UbuntuMate", "ubuntu", "ubuntu-mate-24.04.1-desktop-amd64.iso", kEvery, false},
        WhoseCase{"UbuntuBudgie", "ubuntu", "ubuntu-budgie-24.04.1-desktop-amd64.iso", kEvery,
                  false},
        WhoseCase{"UbuntuUnity", "ubuntu", "ubuntu-unity-24.04-desktop-amd64.iso", kEvery, false},
        WhoseCase{"UbuntuCore", "ubuntu", "ubuntu-core-24-amd64.img.xz", "24", false},
        WhoseCase{"UbuntuWordAlone", "ubuntu", "ubuntu", kEvery, false},
        WhoseCase{"UbuntuUnderscore", "ubuntu", "ubuntu_24.04", kEvery, false},
        WhoseCase{"Kubuntu", "kubuntu", "kubuntu-24.04.1-desktop-amd64.iso", kEvery, true},
        WhoseCase{"KubuntuOther", "kubuntu", "kubuntu-focus-tools-1.0.tar.gz", kEvery, false},
        WhoseCase{"Xubuntu", "xubuntu", "xubuntu-24.04-minimal-amd64.iso", "24.04", true},
        WhoseCase{"XubuntuOther", "xubuntu", "xubuntu-core-24-amd64.img.xz", "24", false},
        WhoseCase{"LeapFifteen", "opensuse", "openSUSE-Leap-15.6-DVD-x86_64-Media.iso", kEvery,
                  true},
        WhoseCase{"LeapFortyTwo", "opensuse", "openSUSE-Leap-42.3-DVD-x86_64.iso", "42.3", true},
        WhoseCase{"LeapSixteen", "opensuse", "Leap-16.0-offline-installer-x86_64.install.iso",
                  "16.0", true},
        WhoseCase{"LeapMicroArchFirst", "opensuse",
                  "openSUSE-Leap-Micro.x86_64-6.0-Default-SelfInstall.install.iso", kEvery, false},
        WhoseCase{"LeapMicroReleaseFirst", "opensuse",
                  "openSUSE-Leap-Micro-5.5-DVD-x86_64-Media.iso", "5.5", false},
        WhoseCase{"LeapMicroSixteen", "opensuse",
                  "Leap-Micro-6.1-Default-SelfInstall-x86_64.install.iso", kEvery, false}),
    testsupport::CaseName());

// The row a flavour of Ubuntu's image server is made of: kubuntu's, as it
// was written out whole, field by field.
TEST(Catalog, KubuntuIsAFlavourOfTheImageServer) {
  const Distro& kubuntu = *FindDistro("kubuntu");
  EXPECT_EQ(kubuntu.takes_release, TakesRelease::kYes);
  ASSERT_EQ(kubuntu.openings.size(), 1u);
  EXPECT_EQ(kubuntu.openings[0].text, "kubuntu");
  EXPECT_EQ(kubuntu.openings[0].after, common::AfterOpening::kDashAndDigit);
  EXPECT_EQ(kubuntu.openings[0].dated, common::Dated::kNo);
  EXPECT_EQ(kubuntu.origin, "https://cdimage.ubuntu.com");
  EXPECT_TRUE(kubuntu.request_headers.empty());
  EXPECT_EQ(kubuntu.ReleaseIndexAddress(), "https://cdimage.ubuntu.com/kubuntu/releases/");
  const Distro& ubuntu = *FindDistro("ubuntu");
  EXPECT_EQ(kubuntu.releases.index_entries.data(), ubuntu.releases.index_entries.data());
  EXPECT_EQ(kubuntu.releases.index_entries.size(), ubuntu.releases.index_entries.size());
  ASSERT_EQ(kubuntu.releases.in_names.size(), 1u);
  const readers::ReleaseShape& name = kubuntu.releases.in_names[0];
  EXPECT_EQ(name.opening, "kubuntu-");
  EXPECT_EQ(name.min_parts, 2u);
  EXPECT_EQ(name.max_parts, 3u);
  EXPECT_EQ(name.closing, "-");
  EXPECT_EQ(name.rest, readers::ReleaseRest::kAnything);
  EXPECT_TRUE(name.refuses_pre_releases);
  EXPECT_EQ(kubuntu.releases.order, readers::ReleaseOrder::kNumeric);
  EXPECT_FALSE(kubuntu.ended);
  const IndexLinks* links = std::get_if<IndexLinks>(&kubuntu.source);
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->pages.size(), 1u);
  EXPECT_STREQ(links->pages[0], "%s/kubuntu/releases/%s/release/");
  ASSERT_TRUE(links->targets);
  EXPECT_EQ(links->targets->ends, ".iso.torrent");
  EXPECT_EQ(links->targets->opens, nullptr);
  EXPECT_TRUE(links->link_holds.empty());
  EXPECT_TRUE(links->later_pages.empty());
}

struct ImageCase {
  const char* name;  // what the case shows
  const char* image;
  const char* word;  // nullptr: nobody's
  std::optional<std::string> release;
};

class ImageOfFlavour : public testing::TestWithParam<ImageCase> {};

// The flavours of Ubuntu's image server open their names with words that
// open each other's ("ubuntu", "ubuntu-mate"): an image is its own
// flavour's alone, with the release after the word, and a file whose word
// no release follows is nobody's.
TEST_P(ImageOfFlavour, IsItsOwnFlavoursAlone) {
  const ImageCase& c = GetParam();
  for (const Distro& distro : Catalog()) {
    const bool own = c.word != nullptr && distro.word == c.word;
    EXPECT_EQ(common::IsDistributionTorrent(c.image, distro.openings), own) << distro.word;
    EXPECT_EQ(readers::ReadRelease(distro.releases.in_names, c.image),
              own ? c.release : std::nullopt)
        << distro.word;
  }
}

constexpr const char* kNobodys = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Images, ImageOfFlavour,
    testing::Values(
        ImageCase{"Edubuntu", "edubuntu-24.04.3-desktop-amd64.iso", "edubuntu", "24.04.3"},
        ImageCase{"Kubuntu", "kubuntu-24.04.5-desktop-amd64.iso", "kubuntu", "24.04.5"},
        ImageCase{"Lubuntu", "lubuntu-26.04.1-desktop-amd64.iso", "lubuntu", "26.04.1"},
        ImageCase{"Ubuntu", "ubuntu-24.04.5-desktop-amd64.iso", "ubuntu", "24.04.5"},
        ImageCase{"UbuntuBudgie", "ubuntu-budgie-24.04.2-desktop-amd64.iso", "ubuntu-budgie",
                  "24.04.2"},
        ImageCase{"UbuntuMate", "ubuntu-mate-24.04.5-desktop-amd64.iso", "ubuntu-mate", "24.04.5"},
        ImageCase{"UbuntuMateArm", "ubuntu-mate-24.10-preinstalled-desktop-arm64+raspi.img.xz",
                  "ubuntu-mate", "24.10"},
        ImageCase{"UbuntuUnity", "ubuntu-unity-25.04-desktop-amd64.iso", "ubuntu-unity", "25.04"},
        ImageCase{"UbuntuCinnamon", "ubuntucinnamon-24.04.1-desktop-amd64.iso", "ubuntucinnamon",
                  "24.04.1"},
        ImageCase{"UbuntuKylin", "ubuntukylin-24.04-desktop-amd64.iso", "ubuntukylin", "24.04"},
        ImageCase{"UbuntuStudio", "ubuntustudio-24.04.2-dvd-amd64.iso", "ubuntustudio", "24.04.2"},
        ImageCase{"Xubuntu", "xubuntu-24.04.2-minimal-amd64.iso", "xubuntu", "24.04.2"},
        ImageCase{"UbuntuMateBeta", "ubuntu-mate-25.04-beta-desktop-amd64.iso", "ubuntu-mate",
                  std::nullopt},
        ImageCase{"UbuntuMateNotes", "ubuntu-mate-notes.txt", kNobodys, std::nullopt},
        ImageCase{"UbuntuStudioWord", "ubuntustudio_24.04-installer.iso", kNobodys, std::nullopt},
        ImageCase{"UbuntuUnityTools", "ubuntu-unity-tools-1.0.tar.gz", kNobodys, std::nullopt},
        ImageCase{"LubuntuBare", "lubuntu", kNobodys, std::nullopt}),
    testsupport::CaseName());

TEST(Catalog, HoldsEachWordOnceInListOrder) {
  std::vector<std::string> words;
  for (const Distro& distro : Catalog()) words.emplace_back(distro.word);
  EXPECT_FALSE(words.empty());
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
}

TEST(Catalog, FindsNothingForOtherWords) {
  for (const char* word : {"", "nosuch", "all", "*", "latest"})
    EXPECT_EQ(FindDistro(word), nullptr) << '"' << word << '"';
  EXPECT_EQ(LookUpDistro("no\x1bsuch").error().message(), "unknown distro: no\\x1bsuch");
  EXPECT_EQ(LookUpDistro("").error().message(), "unknown distro: \"\"");
}

// NixOS always seeds its latest release.
TEST(Catalog, NixosTakesNoRelease) {
  EXPECT_EQ(FindDistro("nixos")->NewRecord("24.05").release, std::nullopt);
  EXPECT_EQ(FindDistro("fedora")->NewRecord("40").release, "40");
}

// Where a distribution ended its torrents, a release at or after the end is
// past them, by the row's own order (7.10.1 after 7.4), and one before it is
// not; a row that publishes torrents has no end.
struct EndedCase {
  std::string name;
  std::string_view word;
  std::string_view release;
  bool ended;
};

using testsupport::PrintTo;

class EndedRelease : public testing::TestWithParam<EndedCase> {};

TEST_P(EndedRelease, LiesAtOrAfterTheEnd) {
  const EndedCase& c = GetParam();
  EXPECT_EQ(FindDistro(c.word)->EndedBy(c.release), c.ended);
}

INSTANTIATE_TEST_SUITE_P(Table, EndedRelease,
                         testing::Values(EndedCase{"TailsEnd", "tails", "7.4", true},
                                         EndedCase{"TailsThreeParts", "tails", "7.10.1", true},
                                         EndedCase{"TailsNextMajor", "tails", "8.0", true},
                                         EndedCase{"TailsBefore", "tails", "7.3.1", false},
                                         EndedCase{"TailsOlder", "tails", "6.10", false},
                                         EndedCase{"TailsMajorAlone", "tails", "7", false},
                                         EndedCase{"FreeBsdEnd", "freebsd", "14.0", true},
                                         EndedCase{"FreeBsdLater", "freebsd", "15.1", true},
                                         EndedCase{"FreeBsdBefore", "freebsd", "13.4", false},
                                         EndedCase{"StillPublishing", "rocky", "99.0", false}),
                         testsupport::CaseName());

TEST(Catalog, SaysWhyADistributionEndedItsTorrents) {
  std::vector<std::string> ended;
  for (const Distro& distro : Catalog())
    if (distro.ended) ended.push_back(distro.EndedError().message());
  EXPECT_EQ(ended,
            (std::vector<std::string>{
                "freebsd publishes no torrents from 14.0 on: no magnet list exists for "
                "14.0 or later",
                "tails publishes no torrents from 7.4 on: it dropped BitTorrent downloads"}));
}

}  // namespace
}  // namespace distros
