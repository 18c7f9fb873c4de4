// Which of the daemon's torrents a follow run retires, and when the release
// it follows counts as complete.

#include "command/follow/retirement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "distros/catalog.h"
#include "support/case_name.h"

namespace command {
namespace {

using common::ListedTorrent;
using testsupport::PrintTo;
using Names = std::vector<std::string>;

constexpr double kSize = 147456;

// A listed torrent whose hash is derived from its name, so cases can name
// torrents by name alone: seeding all its files when `done` is 1, else
// downloading them.
ListedTorrent Torrent(const std::string& name, std::optional<double> done = 1.0) {
  std::string hash(40, '0');
  for (size_t i = 0; i < name.size(); ++i)
    hash[i % 40] = "0123456789abcdef"[(hash[i % 40] + name[i]) % 16];
  const bool whole = done && *done >= 1.0;
  return ListedTorrent{.hash = hash,
                       .name = name,
                       .percent_done = done,
                       .status = whole ? 6 : 4,
                       .error = 0,
                       .left_until_done = whole ? 0 : kSize / 2,
                       .size_when_done = kSize,
                       .total_size = kSize};
}

Names NamesOf(const std::vector<ListedTorrent>& torrents) {
  Names names;
  for (const ListedTorrent& torrent : torrents) names.push_back(torrent.name);
  return names;
}

Followed Following(const char* word, const char* release, const Names& added = {}) {
  Followed followed{.distro = distros::FindDistro(word), .release = release, .added_hashes = {}};
  for (const std::string& name : added) followed.added_hashes.push_back(Torrent(name).hash);
  return followed;
}

// --- what is retired ----------------------------------------------------------

struct RetiredCase {
  std::string name;
  const char* word;
  const char* release;
  const char* line;
  Names listed;   // every torrent complete
  Names retired;  // in listing order
};

class Retired : public testing::TestWithParam<RetiredCase> {};

TEST_P(Retired, AreTheDistributionsOlderReleasesWithinTheLine) {
  const RetiredCase& c = GetParam();
  std::vector<ListedTorrent> listing;
  for (const std::string& name : c.listed) listing.push_back(Torrent(name));
  const Followed followed = Following(c.word, c.release);
  ASSERT_NE(followed.distro, nullptr);
  EXPECT_EQ(NamesOf(PlanRetirement(followed, c.line, listing).retired), c.retired);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Retired,
    testing::Values(
        // Another distribution's torrents, a name that only holds the marker,
        // names whose release cannot be read (the release is read only from
        // names written as the distribution writes them, so the lower-case
        // rocky-8.9 is not read), and R itself and newer stay.
        RetiredCase{"RockyKeepsWhatIsNotOlder",
                    "rocky",
                    "9.5",
                    "",
                    {"Rocky-9.4-x86_64-dvd", "Rocky.1976.1080p.BluRay", "my-Rocky-9.1-backup",
                     "Rocky-linux-notes", "Rocky-9-latest-x86_64-dvd", "Rocky-9.5-x86_64-dvd",
                     "Rocky-9.6-x86_64-minimal", "Rocky-10.0-x86_64-dvd", "AlmaLinux-9.3-x86_64",
                     "rocky-8.9-aarch64-dvd", "Rocky-9.10-x86_64-dvd"},
                    {"Rocky-9.4-x86_64-dvd"}},
        // Versions compare as numbers: 9.10 is newer than 9.9.
        RetiredCase{"NumericOrder",
                    "rocky",
                    "9.10",
                    "",
                    {"Rocky-9.9-x86_64-dvd", "Rocky-9.10-x86_64-dvd", "Rocky-9.2-x86_64-dvd"},
                    {"Rocky-9.9-x86_64-dvd", "Rocky-9.2-x86_64-dvd"}},
        // A line retires only within itself: following 8 leaves 9 alone, and
        // following 9 leaves 8 alone.
        RetiredCase{"LineEight",
                    "rocky",
                    "8.10",
                    "8",
                    {"Rocky-8.9-x86_64-dvd", "Rocky-9.4-x86_64-dvd", "Rocky-8.10-x86_64-dvd"},
                    {"Rocky-8.9-x86_64-dvd"}},
        RetiredCase{"LineNine",
                    "rocky",
                    "9.5",
                    "9",
                    {"Rocky-8.9-x86_64-dvd", "Rocky-9.4-x86_64-dvd", "Rocky-19.1-x86_64-dvd"},
                    {"Rocky-9.4-x86_64-dvd"}},
        RetiredCase{
            "FedoraNumberAtTheEnd",
            "fedora",
            "41",
            "",
            {"Fedora-Server-dvd-x86_64-40", "Fedora-Workstation-Live-x86_64-41",
             "Fedora-Server-dvd-x86_64-39", "Fedora-KDE-Live-x86_64-40_Beta", "Fedoraish-40"},
            {"Fedora-Server-dvd-x86_64-40", "Fedora-Server-dvd-x86_64-39"}},
        // Tails's own names are lower case; its marker is not.
        RetiredCase{"TailsLowerCase",
                    "tails",
                    "6.10",
                    "",
                    {"tails-amd64-6.9.img", "tails-amd64-6.10.img", "Tails.of.the.City.S01",
                     "tails-amd64-6.11~rc1.img"},
                    {"tails-amd64-6.9.img"}},
        // A point release of three parts is newer than its two-part release.
        RetiredCase{"TailsThreeParts",
                    "tails",
                    "7.3.1",
                    "",
                    {"tails-amd64-7.3.img", "tails-amd64-7.3.1.img", "tails-amd64-7.2.1.img",
                     "tails-amd64-7.10.1.img"},
                    {"tails-amd64-7.3.img", "tails-amd64-7.2.1.img"}},
        RetiredCase{"NixosKeepsTwoParts",
                    "nixos",
                    "24.11",
                    "",
                    {"nixos-gnome-24.05.1234.abcdef-x86_64-linux.iso",
                     "nixos-minimal-24.11.700.123456-aarch64-linux.iso", "my-nixos-dotfiles"},
                    {"nixos-gnome-24.05.1234.abcdef-x86_64-linux.iso"}},
        RetiredCase{
            "DebianThreeParts",
            "debian",
            "12.10.0",
            "",
            {"debian-12.9.0-amd64-DVD-1.iso", "debian-12.10.0-amd64-DVD-1.iso",
             "debian-edu-12.9.0-amd64-netinst.iso", "devuan_daedalus_5.0.0_amd64_desktop.iso"},
            {"debian-12.9.0-amd64-DVD-1.iso"}},
        RetiredCase{"NothingListed", "kali", "2024.4", "", {}, {}}),
    testsupport::CaseName());

// A torrent this run just added is never retired by it, whatever its name
// says: the daemon may still name a magnet by its hash. But only a name that
// reads as R shows R held: a page of R that links a copy of an older
// torrent gets the daemon's answer for the one it holds, and that answer is
// no evidence of R.
TEST(Retirement, NeverRetiresWhatTheRunAdded) {
  const std::vector<ListedTorrent> listing = {Torrent("Rocky-9.4-x86_64-dvd"),
                                              Torrent("Rocky-9.3-x86_64-boot")};
  const Retirement plan =
      PlanRetirement(Following("rocky", "9.5", {"Rocky-9.3-x86_64-boot"}), "", listing);
  EXPECT_EQ(NamesOf(plan.retired), Names{"Rocky-9.4-x86_64-dvd"});
  EXPECT_FALSE(plan.release_held);
  EXPECT_FALSE(plan.release_complete);
}

// A dry run sends no add, so the listing cannot show what it would add of
// R; it counts R as held, as the real run would, but not as complete.
TEST(Retirement, DryRunCountsWhatItWouldAddAsHeld) {
  Followed followed = Following("rocky", "9.5");
  followed.adds_unsent = true;
  const Retirement plan = PlanRetirement(followed, "", {Torrent("Rocky-9.4-x86_64-dvd")});
  EXPECT_EQ(NamesOf(plan.retired), Names{"Rocky-9.4-x86_64-dvd"});
  EXPECT_TRUE(plan.release_held);
  EXPECT_FALSE(plan.release_complete);
}

// A dry run sends no add, so it has no hash of what the daemon would answer;
// a torrent named as one of its addresses is what the daemon would answer
// with, which the run never retires.
TEST(Retirement, DryRunNeverRetiresWhatItsAddressesName) {
  Followed followed = Following("rocky", "9.5");
  followed.adds_unsent = true;
  followed.shown_names = {"Rocky-9.5-x86_64-dvd", "Rocky-9.4-x86_64-dvd"};
  const Retirement plan = PlanRetirement(
      followed, "", {Torrent("Rocky-9.4-x86_64-dvd"), Torrent("Rocky-9.3-x86_64-dvd")});
  EXPECT_EQ(NamesOf(plan.retired), Names{"Rocky-9.3-x86_64-dvd"});
  EXPECT_TRUE(plan.release_held);
  EXPECT_FALSE(plan.release_listed);
}

struct AddressNameCase {
  std::string name;
  std::string address;
  std::string torrent;
};

class AddressNames : public testing::TestWithParam<AddressNameCase> {};

TEST_P(AddressNames, AreWhatTheAddressCallsItsTorrent) {
  EXPECT_EQ(AddressName(GetParam().address), GetParam().torrent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressNames,
    testing::Values(
        AddressNameCase{"TorrentFile",
                        "https://h/pub/9.5/isos/x86_64//Rocky-9.5-x86_64-dvd.torrent",
                        "Rocky-9.5-x86_64-dvd"},
        AddressNameCase{"QueryAndEscapes", "https://h/t/tails%20amd64.img.torrent?x=1#top",
                        "tails amd64.img"},
        AddressNameCase{"NoSuffix", "https://h/download/24.05/gnome", "gnome"},
        AddressNameCase{"Magnet",
                        "magnet:?xt=urn:btih:abc&dn=FreeBSD-14.1-RELEASE+disc1%2Eiso&tr=x",
                        "FreeBSD-14.1-RELEASE disc1.iso"},
        AddressNameCase{"MagnetWithoutName", "magnet:?xt=urn:btih:abc", ""}),
    testsupport::CaseName());

// --- a user's label keeps a torrent -----------------------------------------------

struct LabelledCase {
  std::string name;
  std::vector<std::string> labels;  // of the older release's torrent
  bool retired;                     // else kept for the label
  std::string shown;                // its labels other than follow's, as logged
};

class Labelled : public testing::TestWithParam<LabelledCase> {};

TEST_P(Labelled, KeepsTheTorrentOfAnyLabelButFollowsOwn) {
  const LabelledCase& c = GetParam();
  ListedTorrent old = Torrent("Rocky-9.4-x86_64-dvd");
  old.labels = c.labels;
  const std::vector<ListedTorrent> listing = {old, Torrent("Rocky-9.5-x86_64-dvd"),
                                              Torrent("AlmaLinux-9.3-x86_64-dvd")};
  const Retirement plan = PlanRetirement(Following("rocky", "9.5"), "", listing);
  EXPECT_EQ(NamesOf(plan.retired), c.retired ? Names{old.name} : Names{});
  EXPECT_EQ(NamesOf(plan.labelled), c.retired ? Names{} : Names{old.name});
  EXPECT_EQ(UserLabels(old), c.shown);
  // The label changes nothing of what shows R complete.
  EXPECT_TRUE(plan.release_complete);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Labelled,
    testing::Values(
        LabelledCase{"None", {}, true, ""}, LabelledCase{"FollowsOwn", {"isoferry"}, true, ""},
        LabelledCase{"FollowsOwnTwice", {"isoferry", "isoferry"}, true, ""},
        LabelledCase{"AUsers", {"keep"}, false, "keep"},
        LabelledCase{"BesideFollowsOwnInTheDaemonsOrder",
                     {"zeta", "isoferry", "alpha"},
                     false,
                     "zeta, alpha"},
        // The label of a torrent added paused until its release fits.
        LabelledCase{"Pending", {"isoferry", "isoferry-pending"}, true, ""},
        LabelledCase{"PendingBesideAUsers", {"isoferry-pending", "keep"}, false, "keep"},
        // Compared exactly: only follow's own label is follow's.
        LabelledCase{"OtherCase", {"Isoferry"}, false, "Isoferry"},
        LabelledCase{"PaddedWithASpace", {"isoferry "}, false, "isoferry "},
        LabelledCase{"EmptyText", {""}, false, ""},
        // Outside text: shown escaped, as names are.
        LabelledCase{"Unprintable", {"keep\x1b[31m", "a\nb"}, false, "keep\\x1b[31m, a\\nb"}),
    testsupport::CaseName());

// --- when R is complete ---------------------------------------------------------

struct CompleteCase {
  std::string name;
  std::vector<ListedTorrent> listing;
  Names added;  // names of listed (or unlisted) torrents this run added
  bool held;    // some torrent's name reads as R
  bool complete;
};

class Completion : public testing::TestWithParam<CompleteCase> {};

TEST_P(Completion, NeedsEveryTorrentOfTheReleaseWhole) {
  const CompleteCase& c = GetParam();
  const Retirement plan = PlanRetirement(Following("rocky", "9.5", c.added), "", c.listing);
  EXPECT_EQ(plan.release_held, c.held);
  EXPECT_EQ(plan.release_complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    testing::Values(
        CompleteCase{"AllWhole",
                     {Torrent("Rocky-9.5-x86_64-dvd"), Torrent("Rocky-9.5-aarch64-dvd"),
                      Torrent("Rocky-9.4-x86_64-dvd", 0.1)},
                     {},
                     true,
                     true},
        CompleteCase{"OneHalfDone",
                     {Torrent("Rocky-9.5-x86_64-dvd"), Torrent("Rocky-9.5-aarch64-dvd", 0.5)},
                     {},
                     true,
                     false},
        // A daemon that sends no number for a torrent has not shown it whole.
        CompleteCase{"NoNumber",
                     {Torrent("Rocky-9.5-x86_64-dvd"), Torrent("Rocky-9.5-aarch64-dvd", {})},
                     {},
                     true,
                     false},
        // Nothing of R held: nothing to seed instead of the old release.
        CompleteCase{"NoneHeld", {Torrent("Rocky-9.4-x86_64-dvd")}, {}, false, false},
        CompleteCase{
            "OnlyAnotherDistribution", {Torrent("AlmaLinux-9.5-x86_64")}, {}, false, false},
        // An added magnet the daemon still names by its hash keeps R from
        // being complete until it is whole, but does not show R held.
        CompleteCase{"AddedMagnetIncomplete",
                     {Torrent("Rocky-9.5-x86_64-dvd"), Torrent("c0ffee", 0.0)},
                     {"c0ffee"},
                     true,
                     false},
        CompleteCase{"AddedMagnetWhole",
                     {Torrent("Rocky-9.5-x86_64-dvd"), Torrent("c0ffee")},
                     {"c0ffee"},
                     true,
                     true},
        CompleteCase{"OnlyAddedMagnetWhole", {Torrent("c0ffee")}, {"c0ffee"}, false, false},
        // An add answered as a duplicate of an older, complete torrent: the
        // daemon's answer names 9.3, so R is neither held nor complete.
        CompleteCase{"AddedDuplicateOfOlder",
                     {Torrent("Rocky-9.3-x86_64-dvd"), Torrent("Rocky-9.4-x86_64-dvd")},
                     {"Rocky-9.3-x86_64-dvd"},
                     false,
                     false},
        // An added torrent that is gone from the daemon is not held.
        CompleteCase{"AddedButGone", {Torrent("Rocky-9.5-x86_64-dvd")}, {"vanished"}, true, false}),
    testsupport::CaseName());

// --- a torrent of R counts only while it seeds -------------------------------------

struct SeedingCase {
  std::string name;
  ListedTorrent torrent;  // of R, downloaded unless said otherwise
  std::string why;        // empty: it seeds, and R is complete
};

class Seeding : public testing::TestWithParam<SeedingCase> {};

TEST_P(Seeding, MakesTheReleaseComplete) {
  const SeedingCase& c = GetParam();
  const Retirement plan =
      PlanRetirement(Following("rocky", "9.5"), "", {Torrent("Rocky-9.4-x86_64-dvd"), c.torrent});
  EXPECT_TRUE(plan.release_held);
  EXPECT_EQ(plan.release_complete, c.why.empty());
  EXPECT_EQ(plan.not_seeding, c.why.empty() ? Names{} : Names{c.why});
  EXPECT_EQ(NamesOf(plan.retired), Names{"Rocky-9.4-x86_64-dvd"});
}

ListedTorrent Of95(void (*change)(ListedTorrent&)) {
  ListedTorrent torrent = Torrent("Rocky-9.5-x86_64-dvd");
  change(torrent);
  return torrent;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Seeding,
    testing::Values(
        SeedingCase{"Seeding", Of95([](ListedTorrent&) {}), ""},
        SeedingCase{"QueuedToSeed", Of95([](ListedTorrent& t) { t.status = 5; }), ""},
        // A tracker's warning leaves it seeding.
        SeedingCase{"TrackerWarning", Of95([](ListedTorrent& t) {
                      t.error = 1;
                      t.error_string = "Tracker gave HTTP response code 502";
                    }),
                    ""},
        // Its files deleted behind the daemon's back, then a restart.
        SeedingCase{"NoDataFound", Of95([](ListedTorrent& t) {
                      t.status = 0;
                      t.error = 3;
                      t.error_string = "No data found! Ensure your drives are connected";
                    }),
                    "Rocky-9.5-x86_64-dvd does not seed: No data found! Ensure your drives are "
                    "connected"},
        SeedingCase{"TrackerError", Of95([](ListedTorrent& t) {
                      t.error = 2;
                      t.error_string = "unregistered torrent";
                    }),
                    "Rocky-9.5-x86_64-dvd does not seed: unregistered torrent"},
        SeedingCase{"ErrorWithoutWords", Of95([](ListedTorrent& t) { t.error = 3; }),
                    "Rocky-9.5-x86_64-dvd does not seed: the daemon reports an error"},
        // The daemon's words are outside text.
        SeedingCase{"ErrorWordsEscaped", Of95([](ListedTorrent& t) {
                      t.error = 2;
                      t.error_string = "gone\n\x1b[31m";
                    }),
                    "Rocky-9.5-x86_64-dvd does not seed: gone\\n\\x1b[31m"},
        SeedingCase{"Paused", Of95([](ListedTorrent& t) { t.status = 0; }),
                    "Rocky-9.5-x86_64-dvd does not seed: paused"},
        SeedingCase{"WaitingToVerify", Of95([](ListedTorrent& t) { t.status = 1; }),
                    "Rocky-9.5-x86_64-dvd does not seed: waiting to be verified"},
        SeedingCase{"Verifying", Of95([](ListedTorrent& t) { t.status = 2; }),
                    "Rocky-9.5-x86_64-dvd does not seed: being verified"},
        SeedingCase{"DownloadingThoughDone", Of95([](ListedTorrent& t) { t.status = 4; }),
                    "Rocky-9.5-x86_64-dvd does not seed: the daemon does not have it seeding"},
        SeedingCase{"DataLeft", Of95([](ListedTorrent& t) { t.left_until_done = 1; }),
                    "Rocky-9.5-x86_64-dvd does not seed: some of its data is missing"},
        // Only its CHECKSUM file wanted.
        SeedingCase{"SomeFilesUnwanted", Of95([](ListedTorrent& t) { t.size_when_done = 16384; }),
                    "Rocky-9.5-x86_64-dvd does not seed: not every file of it is wanted"},
        SeedingCase{"NoStatus", Of95([](ListedTorrent& t) { t.status.reset(); }),
                    "Rocky-9.5-x86_64-dvd does not seed: the daemon did not say how it seeds"},
        SeedingCase{"NoTotalSize", Of95([](ListedTorrent& t) { t.total_size.reset(); }),
                    "Rocky-9.5-x86_64-dvd does not seed: the daemon did not say how it seeds"}),
    testsupport::CaseName());

// Still downloading: no word of why, it is plain.
TEST(Seeding, NoWhyWhileDownloading) {
  const Retirement plan =
      PlanRetirement(Following("rocky", "9.5"), "",
                     {Torrent("Rocky-9.5-x86_64-dvd", 0.5), Torrent("Rocky-9.5-aarch64-dvd", 1.0)});
  EXPECT_FALSE(plan.release_complete);
  EXPECT_EQ(plan.not_seeding, Names{});
}

}  // namespace
}  // namespace command
