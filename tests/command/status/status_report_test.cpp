// The status report: under which distribution each torrent counts, the
// sums, the states, and the table and JSON made of them.

#include "command/status/status_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "command/status/status_json.h"
#include "command/status/status_table.h"
#include "common/release_match.h"
#include "distros/catalog.h"

namespace command {
namespace {

using common::TorrentStats;
using Words = std::vector<std::string>;

// Builds status reports from hand-made torrent records and checks the sums, states, tables and
// JSON that come out, with no daemon involved. Seeding makes a finished torrent, a test changes
// the fields it cares about, BuildStatusReport turns the list into a report, and SummaryTable,
// DistroTable or StatusJson renders that report as text. The second argument of BuildStatusReport
// picks the kind of report: null gives a summary of the distributions found, a catalog row gives
// that one distribution with its torrents listed. OddTexts, ManyTorrents and ManyLabels build
// reports that the JSON tests share. Tests have no mutable state in common, so their order does
// not matter.
constexpr uint64_t GiB = uint64_t{1} << 30;
// The largest value a 64-bit sum can hold: adding 1 to it would wrap to 0, so it shows whether
// sums saturate and whether JSON keeps large numbers exact.
constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// Downloaded equals size, so the record counts as whole, and a test that needs less lowers
// downloaded afterwards. The hash is derived from the name, so odd bytes in a name reach the hash
// too unless a test replaces it. Fields not set here, such as id, warned, size_known and labels,
// keep their defaults; two records with the same added_date therefore tie on id as well.
TorrentStats Seeding(const std::string& name, uint64_t size, uint64_t uploaded,
                     uint64_t added_date = 0) {
  return TorrentStats{.name = name,
                      .hash = "h-" + name,
                      .size = size,
                      .downloaded = size,
                      .uploaded = uploaded,
                      .peers = 1,
                      .upload_rate = 100,
                      .added_date = added_date,
                      .status = 6,
                      .stalled = false,
                      .in_error = false,
                      .error_text = ""};
}

// Keeps the report's own order, so one comparison checks both which distributions are present and
// how they are sorted.
Words DistroWords(const StatusReport& report) {
  Words words;
  for (const DistroShare& share : report.distributions) words.emplace_back(share.distro->word);
  return words;
}

// --- whose torrent ----------------------------------------------------------------

TEST(StatusReport, CountsEachTorrentUnderOneDistributionInListOrder) {
  // The sizes and uploads are distinct, so a torrent put in the wrong group changes a sum. Three
  // names must match nothing: a film that starts with "Rocky." but is no release, a name with
  // "nixos" in its middle, and the empty name.
  const std::vector<TorrentStats> torrents = {
      Seeding("Rocky-9.5-x86_64-dvd", 10, 1),    Seeding("Rocky.1976.1080p.BluRay", 20, 2),
      Seeding("debian-12.9.0-amd64.iso", 30, 3), Seeding("devuan_daedalus.iso", 40, 4),
      Seeding("tails-amd64-6.10.img", 50, 5),    Seeding("my-nixos-dotfiles", 60, 6),
      Seeding("ROCKY-8.9-boot", 70, 7),          Seeding("", 80, 8)};
  const StatusReport report = BuildStatusReport(torrents, nullptr);
  EXPECT_EQ(DistroWords(report), (Words{"debian", "devuan", "rocky", "tails"}));
  // Index 2 is rocky in the order just checked. Its two torrents, one spelled in capitals, give 10
  // + 70 = 80.
  EXPECT_EQ(report.distributions[2].totals.torrents, 2u);
  EXPECT_EQ(report.distributions[2].totals.size, 80u);
  // The three unmatched names: 20 + 60 + 80 = 160.
  EXPECT_EQ(report.other.torrents, 3u);
  EXPECT_EQ(report.other.size, 160u);
  EXPECT_EQ(report.total.torrents, 8u);
  // 1 + 2 + ... + 8 = 36, so other is part of total.
  EXPECT_EQ(report.total.uploaded, 36u);
  EXPECT_FALSE(report.on_one_distribution);
  // A summary carries sums alone; the torrent records are kept when the report is on one
  // distribution.
  for (const DistroShare& share : report.distributions) EXPECT_TRUE(share.torrents.empty());
}

// Each opening of every distribution, its first letter in either case and
// with its date where it takes one, counts under the first distribution of
// the catalog whose openings the name matches (ubuntu's "ubuntu-budgie-..."
// before ubuntu-budgie's), and nowhere else.
TEST(StatusReport, EveryOpeningCountsUnderTheFirstDistributionItMatches) {
  const std::span<const distros::Distro> catalog = distros::Catalog();
  for (const distros::Distro& distro : catalog)
    for (const common::Opening& opening : distro.openings)
      for (const bool upper : {false, true}) {
        std::string name = std::string(opening.text) + "-1.0";
        // The cast to unsigned char is needed because std::toupper and std::tolower are undefined
        // for negative values, which a plain char can hold.
        name[0] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        // The date goes in front after the case change; done earlier, name[0] would be the digit 2
        // and both passes of the inner loop would test the same name.
        if (opening.dated == common::Dated::kYes) name = "2025-05-13-" + name;
        // The expected row is searched for rather than taken to be distro, because an opening of a
        // later row can also match an earlier one, and the earlier one wins.
        const auto first = std::find_if(catalog.begin(), catalog.end(), [&](const auto& row) {
          return common::IsDistributionTorrent(name, row.openings);
        });
        // Must be an ASSERT: first is dereferenced below, and the end of the catalog is no row.
        ASSERT_NE(first, catalog.end()) << name;
        const StatusReport report = BuildStatusReport({Seeding(name, 1, 0)}, nullptr);
        EXPECT_EQ(DistroWords(report), Words{std::string(first->word)}) << name;
        EXPECT_EQ(report.other.torrents, 0u) << name;
      }
}

// A report on one distribution has that one, torrents or not, its torrents
// newest first; the others still count in other and total.
TEST(StatusReport, OnOneDistributionListsItsTorrentsNewestFirst) {
  // Two Rocky torrents share the date 300 and the default id, so nothing separates them and they
  // must keep the order listed here, x86_64 before aarch64.
  const std::vector<TorrentStats> torrents = {
      Seeding("Rocky-9.4-x86_64-dvd", 1, 0, 100), Seeding("Rocky-9.5-x86_64-dvd", 1, 0, 300),
      Seeding("Rocky-9.5-aarch64-dvd", 1, 0, 300), Seeding("Fedora-Server-40", 1, 0, 200),
      Seeding("Rocky-8.9-x86_64-dvd", 1, 0, 200)};
  const StatusReport report = BuildStatusReport(torrents, distros::FindDistro("rocky"));
  ASSERT_EQ(DistroWords(report), Words{"rocky"});
  Words names;
  for (const TorrentStats& torrent : report.distributions[0].torrents)
    names.push_back(torrent.name);
  EXPECT_EQ(names, (Words{"Rocky-9.5-x86_64-dvd", "Rocky-9.5-aarch64-dvd", "Rocky-8.9-x86_64-dvd",
                          "Rocky-9.4-x86_64-dvd"}));
  // Fedora is not among the distributions of this report yet counts in total, 4 + 1 = 5. It is a
  // recognised distribution, so other stays at 0.
  EXPECT_EQ(report.total.torrents, 5u);
  EXPECT_EQ(report.other.torrents, 0u);

  // No torrent here is kali's, but a distribution that was asked for keeps its entry, with zero
  // sums; a summary would leave it out.
  const StatusReport empty = BuildStatusReport(torrents, distros::FindDistro("kali"));
  ASSERT_EQ(DistroWords(empty), Words{"kali"});
  EXPECT_EQ(empty.distributions[0].totals.torrents, 0u);
}

// The daemon dates adds in whole seconds: adds of one second show by their
// ids, the highest (the last added) first, whatever order the daemon lists.
TEST(StatusReport, AddsOfOneSecondShowTheLastAddedFirst) {
  // One listing by the daemon and the ids in the order the report must show them.
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> listed;  // (addedDate, id), the daemon's order
    std::vector<uint64_t> shown;                        // ids, in the report's order
  };
  // In "the date first", id 10 is the highest but has the oldest date, 300, so it comes last; ids
  // decide only between the two adds dated 500. The ids past 32 bits differ by 1 and are listed
  // lower first, so neither keeping the daemon's order nor comparing them with too little
  // precision gives the expected result.
  const Case cases[] = {
      {"one second, listed by id", {{500, 1}, {500, 2}, {500, 3}}, {3, 2, 1}},
      {"one second, listed at random", {{500, 2}, {500, 7}, {500, 1}}, {7, 2, 1}},
      {"the date first", {{400, 9}, {500, 1}, {500, 2}, {300, 10}}, {2, 1, 9, 10}},
      {"ids past 32 bits",
       {{500, uint64_t{1} << 40}, {500, (uint64_t{1} << 40) + 1}},
       {(uint64_t{1} << 40) + 1, uint64_t{1} << 40}},
  };
  for (const Case& c : cases) {
    std::vector<TorrentStats> torrents;
    for (const auto& [added, id] : c.listed) {
      // The id is put into the name because the JSON has no id key; the name is how the order is
      // recovered from the document further down.
      torrents.push_back(Seeding("nixos-" + std::to_string(id), 1, 0, added));
      torrents.back().id = id;
    }
    const StatusReport report = BuildStatusReport(torrents, distros::FindDistro("nixos"));
    std::vector<uint64_t> shown;
    for (const TorrentStats& torrent : report.distributions.at(0).torrents)
      shown.push_back(torrent.id);
    EXPECT_EQ(shown, c.shown) << c.what;
    // The JSON lists them in the same order.
    const nlohmann::json document = nlohmann::json::parse(StatusJson(report));
    Words names;
    for (const auto& listed : document["distributions"][0]["torrent_list"])
      names.push_back(listed["name"]);
    Words expected;
    for (const uint64_t id : c.shown) expected.push_back("nixos-" + std::to_string(id));
    EXPECT_EQ(names, expected) << c.what;
  }
}

// Wrapping sums would give 4 for size (the maximum plus 5) and the maximum less 2 for uploaded.
// Both must stop at the maximum instead, in total and not as an error. Peers, 1 + 1 = 2, shows
// that sums which fit are left as they are.
TEST(StatusReport, SumsStopAtTheMostTheyHold) {
  const StatusReport report = BuildStatusReport(
      {Seeding("Rocky-9.5-a", kMost, kMost), Seeding("Rocky-9.5-b", 5, kMost - 1)}, nullptr);
  EXPECT_EQ(report.total.size, kMost);
  EXPECT_EQ(report.total.uploaded, kMost);
  EXPECT_EQ(report.distributions[0].totals.peers, 2u);
}

// Fixes the precedence: in_error beats stalled, and stalled beats the status number. So status 6
// with both flags set is "error", and status 4 with stalled alone is "stalled", not "downloading".
TEST(TorrentState, ErrorThenStalledThenTheDaemonsStatus) {
  struct Case {
    // Signed, so that the table can hold -1; a number outside 0 to 6 must give "unknown".
    int64_t status;
    bool stalled;
    bool in_error;
    const char* state;
    bool warned = false;  // a warning changes no state
  };
  // Statuses 1, 3 and 5 share the state "queued". The last two rows repeat earlier ones with
  // warned set and expect the same state.
  const Case cases[] = {
      {6, false, false, "seeding"},       {4, false, false, "downloading"},
      {0, false, false, "paused"},        {2, false, false, "checking"},
      {1, false, false, "queued"},        {3, false, false, "queued"},
      {5, false, false, "queued"},        {4, true, false, "stalled"},
      {6, true, true, "error"},           {0, false, true, "error"},
      {7, false, false, "unknown"},       {-1, false, false, "unknown"},
      {6, false, false, "seeding", true}, {4, true, false, "stalled", true},
  };
  for (const Case& c : cases) {
    TorrentStats torrent;
    torrent.status = c.status;
    torrent.stalled = c.stalled;
    torrent.in_error = c.in_error;
    torrent.warned = c.warned;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare pointers. On
    // failure the four inputs print as one run of digits, such as 4100 for status 4 with stalled
    // set.
    EXPECT_STREQ(TorrentState(torrent), c.state) << c.status << c.stalled << c.in_error << c.warned;
  }
}

// --- the table --------------------------------------------------------------------

TEST(StatusTable, SummaryAlignsEveryColumn) {
  // The second Rocky torrent is the one stalled torrent of this table: with no peers and no rate
  // of its own, it adds to rocky's size but leaves peers at 1 and the rate at 100 B/s.
  TorrentStats half = Seeding("Rocky-9.5-x86_64-dvd", 10 * GiB, 0);
  half.downloaded = 5 * GiB - 1;  // just under half: shown rounded down
  half.stalled = true;
  half.peers = 0;
  half.upload_rate = 0;
  const StatusReport report =
      BuildStatusReport({Seeding("Rocky-9.4-x86_64-dvd", 3 * GiB / 2, 3 * GiB, 1), half,
                         Seeding("Fedora-Server-dvd-x86_64-41", 2 * GiB, 1536, 2),
                         Seeding("Some.Film.2024", 0, 12, 3)},
                        nullptr);
  // Percentages round down: rocky has just under 6.5 of 11.5 GiB, 56.5%, shown as 56%, and total
  // just under 8.5 of 13.5 GiB, 62.96%, shown as 62%. The ratio divides uploaded by size, not by
  // downloaded: 3 / 11.5 = 0.26. Sizes of 11.5 and 13.5 GiB show as 12 and 14 GiB, while 2.0 GiB
  // keeps its decimal. The row other has size 0, so done and ratio have no value and show a dash.
  EXPECT_EQ(
      SummaryTable(report).Text(),
      "distribution  torrents     size  done  uploaded  ratio  peers     rate  stalled/error\n"
      "fedora               1  2.0 GiB  100%   1.5 KiB   0.00      1  100 B/s              0\n"
      "rocky                2   12 GiB   56%   3.0 GiB   0.26      1  100 B/s              1\n"
      "other                1      0 B     -      12 B      -      1  100 B/s              0\n"
      "total                4   14 GiB   62%   3.0 GiB   0.22      3  300 B/s              1\n");
}

TEST(StatusTable, EmptyDaemonShowsTheHeaderAndAZeroTotal) {
  // The total row stays even when there is nothing to sum, with dashes where a division by size 0
  // would be needed. Columns are as wide as their widest cell, so size is narrower here than in a
  // filled table.
  EXPECT_EQ(SummaryTable(BuildStatusReport({}, nullptr)).Text(),
            "distribution  torrents  size  done  uploaded  ratio  peers   rate  stalled/error\n"
            "total                0   0 B     -       0 B      -      0  0 B/s              0\n");
}

TEST(StatusTable, OneDistributionShowsStatesErrorsAndEscapedNames) {
  // The name holds an escape sequence and a newline. Written raw, the first would act on the
  // terminal and the second would split the row in two, so the table must show both as visible
  // backslash escapes.
  TorrentStats broken = Seeding("tails-amd64-6.10.img\x1b[2J\n2099/01/01 forged", GiB, 0, 1);
  broken.in_error = true;
  broken.error_text = "Tracker gave an error: \x1b]0;title\a";
  // Nothing downloaded, so the row shows 0%, which differs from the dash of a torrent without a
  // size.
  broken.downloaded = 0;
  // One byte short of whole is not shown as 100%.
  TorrentStats almost = Seeding("tails-amd64-6.11.img", 1536 * 1024 * 1024, 3 * GiB, 2);
  // 1.5 GiB less one byte must show as 99%: rounding to the nearest would claim a torrent is whole
  // while a piece is missing.
  --almost.downloaded;
  const StatusReport report = BuildStatusReport({broken, almost}, distros::FindDistro("tails"));
  // The torrent added last comes first. An error text goes on its own indented line under its row,
  // outside the columns, so its length widens none of them. In the total row, just under 1.5 of
  // 2.5 GiB is 59% rounded down, and 3.0 / 2.5 gives the ratio 1.20.
  EXPECT_EQ(DistroTable(report.distributions[0]).Text(),
            "   size  done  uploaded  ratio  peers  state    name\n"
            "1.5 GiB   99%   3.0 GiB   2.00      1  seeding  tails-amd64-6.11.img\n"
            "1.0 GiB    0%       0 B   0.00      1  error    "
            "tails-amd64-6.10.img\\x1b[2J\\n2099/01/01 forged\n"
            "    error: Tracker gave an error: \\x1b]0;title\\a\n"
            "2.5 GiB   59%   3.0 GiB   1.20      2           total: 2 tails torrents\n");
}

// Each torrent's folder, escaped, before its name, where the report shows
// folders; the total row leaves it empty.
TEST(StatusTable, OneDistributionShowsTheFoldersWhereAsked) {
  // Both torrents have the date 1 and the default id, so they show in the order listed.
  TorrentStats old = Seeding("tails-amd64-6.10.img", GiB, 0, 1);
  old.download_dir = "/srv/seed/tails";
  TorrentStats odd = Seeding("tails-amd64-6.11.img", GiB, 0, 1);
  // Escaping must come before the column is measured: the escape byte takes one character raw but
  // four as \x1b, and the folder column is sized for the 17 characters shown.
  odd.download_dir = "/srv/\x1b[2Jother";
  const StatusReport report = BuildStatusReport({old, odd}, distros::FindDistro("tails"));
  EXPECT_EQ(
      DistroTable(report.distributions[0], true).Text(),
      "   size  done  uploaded  ratio  peers  state    folder             name\n"
      "1.0 GiB  100%       0 B   0.00      1  seeding  /srv/seed/tails    tails-amd64-6.10.img\n"
      "1.0 GiB  100%       0 B   0.00      1  seeding  /srv/\\x1b[2Jother  tails-amd64-6.11.img\n"
      "2.0 GiB  100%       0 B   0.00      2                              total: 2 tails "
      "torrents\n");
  // Folders are off unless asked for: with the second argument left out, not even the heading
  // appears.
  EXPECT_EQ(DistroTable(report.distributions[0]).Text().find("folder"), std::string::npos);
}

// A tracker's warning shows under its row and counts as no error; a magnet
// link without its metadata keeps what holds it short of done.
TEST(StatusTable, AWarningIsNoErrorAndAnUnknownSizeIsNotDone) {
  // Two kali torrents, one whole with a warning, one a magnet link whose size is not known yet.
  // Together they check that a warning leaves the error count alone and that an unknown size holds
  // back the percentage.
  TorrentStats warned = Seeding("kali-linux-2024.4-installer-amd64.iso", GiB, 0, 2);
  warned.warned = true;
  warned.error_text = "tracker is busy,\nannounce later";
  TorrentStats magnet = Seeding("kali-linux-2024.4-live-amd64.iso", 0, 0, 1);
  // Size 0 with size_known false means "not known yet". By bytes alone the two torrents would be 1
  // of 1 GiB, 100%; the flag is what keeps the sums at 99%.
  magnet.size_known = false;
  magnet.status = 4;
  const std::vector<TorrentStats> torrents = {warned, magnet};
  EXPECT_EQ(
      SummaryTable(BuildStatusReport(torrents, nullptr)).Text(),
      "distribution  torrents     size  done  uploaded  ratio  peers     rate  stalled/error\n"
      "kali                 2  1.0 GiB   99%       0 B   0.00      2  200 B/s              0\n"
      "total                2  1.0 GiB   99%       0 B   0.00      2  200 B/s              0\n");
  // The magnet link's own row has no percentage at all, as its size is 0; the limit of 99% shows
  // in the total row. The warning's newline is escaped, so the text stays on one line.
  EXPECT_EQ(
      DistroTable(BuildStatusReport(torrents, distros::FindDistro("kali")).distributions[0]).Text(),
      "   size  done  uploaded  ratio  peers  state        name\n"
      "1.0 GiB  100%       0 B   0.00      1  seeding      kali-linux-2024.4-installer-amd64.iso\n"
      "    warning: tracker is busy,\\nannounce later\n"
      "    0 B     -       0 B      -      1  downloading  kali-linux-2024.4-live-amd64.iso\n"
      "1.0 GiB   99%       0 B   0.00      2               total: 2 kali torrents\n");
  // Once its metadata has come, the same figures are whole.
  magnet.size_known = true;
  EXPECT_EQ(BuildStatusReport({warned, magnet}, nullptr).total.size_unknown, 0u);
  // The spaces around 100% make the search match a whole cell of the done column.
  EXPECT_NE(SummaryTable(BuildStatusReport({warned, magnet}, nullptr)).Text().find("  100%  "),
            std::string::npos);
}

TEST(StatusTable, OneTorrentIsCountedInTheSingular) {
  const StatusReport report = BuildStatusReport(
      {Seeding("kali-linux-2024.4-installer-amd64.iso", 0, 0)}, distros::FindDistro("kali"));
  // The newline in the searched text matters: without it, "total: 1 kali torrents" would match
  // too.
  const std::string text = DistroTable(report.distributions[0]).Text();
  EXPECT_NE(text.find("total: 1 kali torrent\n"), std::string::npos) << text;
}

// --- JSON -------------------------------------------------------------------------

TEST(StatusJson, HoldsTheSameFiguresInAFixedShape) {
  // Size 0 gives a ratio that cannot be computed, and the byte 0xff is not valid UTF-8, so this
  // one record covers both the null ratio and the replaced name.
  TorrentStats odd = Seeding("Rocky-9.5-\xff-dvd", 0, 7, 5);
  odd.in_error = true;
  odd.error_text = "gone";
  const StatusReport report =
      BuildStatusReport({Seeding("Rocky-9.4-x86_64-dvd", 4, 2, 9), odd, Seeding("Film", kMost, 1)},
                        distros::FindDistro("rocky"));
  const std::string text = StatusJson(report);
  // Checked before parsing, because the parser skips trailing whitespace and would not notice a
  // missing newline.
  ASSERT_EQ(text.back(), '\n');
  // ordered_json keeps the keys as the document has them. Plain json sorts them, and the checks of
  // key order below would then prove nothing.
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);

  Words keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  EXPECT_EQ(keys, (Words{"distributions", "other", "total"}));
  const auto& rocky = document["distributions"][0];
  keys.clear();
  for (const auto& [key, value] : rocky.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (Words{"distribution", "torrents", "size", "downloaded", "uploaded", "ratio", "peers",
                   "upload_rate", "stalled_or_error", "size_unknown", "torrent_list"}));
  EXPECT_EQ(rocky["distribution"], "rocky");
  EXPECT_EQ(rocky["torrents"], 2);
  EXPECT_EQ(rocky["uploaded"], 9);
  // (2 + 7) / 4 = 2.25: the torrent of size 0 still adds its upload to the sum.
  EXPECT_EQ(rocky["ratio"], 2.25);
  EXPECT_EQ(rocky["stalled_or_error"], 1);
  ASSERT_EQ(rocky["torrent_list"].size(), 2u);
  const auto& first = rocky["torrent_list"][0];
  EXPECT_EQ(first["name"], "Rocky-9.4-x86_64-dvd");
  EXPECT_EQ(first["state"], "seeding");
  EXPECT_EQ(first["ratio"], 0.5);
  EXPECT_EQ(first["error"], nullptr);
  EXPECT_EQ(first["added_date"], 9);
  const auto& second = rocky["torrent_list"][1];
  EXPECT_EQ(second["name"], "Rocky-9.5-\xef\xbf\xbd-dvd");
  // Null rather than 0, so a reader can tell "no size to divide by" from "nothing uploaded".
  EXPECT_EQ(second["ratio"], nullptr);
  EXPECT_EQ(second["state"], "error");
  EXPECT_EQ(second["error"], "gone");
  // The value does not fit a signed 64-bit integer, and a double would round it up to 2 to the
  // power 64, so this holds only if it is written and read as an unsigned integer.
  EXPECT_EQ(document["other"]["size"], kMost);
  EXPECT_EQ(document["total"]["torrents"], 3);
}

// A warning is no error; a size not known yet is counted, and said.
TEST(StatusJson, TellsWarningsFromErrorsAndUnknownSizes) {
  // Three torrents dated 3, 2 and 1, so the list comes out as warned, broken, magnet. The same
  // field, error_text, must land under "warning" for the first and under "error" for the second,
  // as the flags say.
  TorrentStats warned = Seeding("Rocky-9.5-x86_64-dvd", 4, 0, 3);
  warned.warned = true;
  warned.error_text = "tracker is busy";
  TorrentStats broken = Seeding("Rocky-9.4-x86_64-dvd", 4, 0, 2);
  broken.in_error = true;
  broken.error_text = "No data found!";
  TorrentStats magnet = Seeding("Rocky-9.3-x86_64-dvd", 0, 0, 1);
  magnet.size_known = false;
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(
      StatusJson(BuildStatusReport({warned, broken, magnet}, distros::FindDistro("rocky"))));
  const auto& rocky = document["distributions"][0];
  EXPECT_EQ(rocky["stalled_or_error"], 1);
  EXPECT_EQ(rocky["size_unknown"], 1);
  EXPECT_EQ(document["total"]["size_unknown"], 1);
  EXPECT_EQ(document["other"]["size_unknown"], 0);
  Words keys;
  for (const auto& [key, value] : rocky["torrent_list"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (Words{"name", "hash", "state", "size", "size_known", "downloaded", "uploaded", "ratio",
                   "peers", "upload_rate", "added_date", "error", "warning", "labels"}));
  // (state, error, warning, size_known) of each, newest first.
  std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json, bool>> shown;
  // The error and warning columns are held as json, so that a text and a null can be compared in
  // the same place.
  for (const auto& torrent : rocky["torrent_list"])
    shown.emplace_back(torrent["state"], torrent["error"], torrent["warning"],
                       torrent["size_known"]);
  EXPECT_EQ(shown, (std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json, bool>>{
                       {"seeding", nullptr, "tracker is busy", true},
                       {"error", "No data found!", nullptr, true},
                       {"seeding", nullptr, nullptr, false}}));
}

// The torrents of one distribution with texts no JSON holds as they are:
// invalid UTF-8, quotes and backslashes, controls; labels and none; a ratio
// that is no short decimal.
StatusReport OddTexts() {
  // The two bytes after the second dash are invalid one by one, so each becomes its own
  // replacement character.
  TorrentStats odd = Seeding("debian-12.9.0-\xff\xfe-\"dvd\"\\\x01\t\n.iso", 3, 1, 7);
  odd.in_error = true;
  // Ends in a lead byte with nothing after it, a sequence cut short by the end of the text.
  odd.error_text = "tracker said \"\x1b[2J\" \xc3";
  // The second label holds DEL and a valid three-byte character: JSON does not require either to
  // be escaped, so both must pass unchanged. The third is empty and must still be listed.
  odd.labels = {"ferried", "\x7f\xe2\x80\xae", ""};
  // Replaces the hash that Seeding made from the name, which would hold the same odd bytes.
  odd.hash = "9f8e";
  TorrentStats warned = Seeding("debian-12.8.0-amd64-netinst.iso", 0, 5, 6);
  warned.warned = true;
  warned.error_text = "busy";
  warned.size_known = false;
  return BuildStatusReport({odd, warned, Seeding("Film", 9, 1)}, distros::FindDistro("debian"));
}

// A distribution of more torrents than a piece holds.
StatusReport ManyTorrents() {
  std::vector<TorrentStats> torrents;
  // Name and hash together take over 400 bytes, so 2000 torrents make a document of more than 800
  // KB. The dates i % 7 leave many ties, and the sizes give a null ratio for i = 0 and long
  // decimals such as 1/3 for i = 3.
  for (uint64_t i = 0; i < 2000; ++i)
    torrents.push_back(
        Seeding("debian-12.9.0-" + std::to_string(i) + std::string(200, 'x'), i, 1, i % 7));
  return BuildStatusReport(torrents, distros::FindDistro("debian"));
}

// One torrent of more labels than a piece holds.
StatusReport ManyLabels() {
  TorrentStats labelled = Seeding("debian-12.9.0-amd64-netinst.iso", 1, 1);
  // With a single torrent, nearly the whole document is its label list, so the writer can keep its
  // pieces small only by splitting inside a torrent.
  for (int i = 0; i < 20000; ++i) labelled.labels.push_back("label-" + std::to_string(i));
  return BuildStatusReport({labelled}, distros::FindDistro("debian"));
}

// The document is written in pieces; the pieces make what one dump(2) of
// the whole document makes, byte for byte, and end in a newline.
TEST(StatusJson, ThePiecesMakeTheWholeDocumentsDump) {
  // The reports are built once, in the table, from a summary, an empty daemon, an empty list and
  // the three shared builders, so each shape of document is compared in the same way.
  const struct Case {
    const char* what;
    StatusReport report;
  } cases[] = {
      {"several distributions",
       BuildStatusReport({Seeding("Rocky-9.5-x86_64-dvd", 3, 1), Seeding("debian-12.9.0.iso", 0, 2),
                          Seeding("kali-linux-2024.4", kMost, kMost), Seeding("Film", 1, 0)},
                         nullptr)},
      {"an empty daemon", BuildStatusReport({}, nullptr)},
      {"an empty torrent list",
       BuildStatusReport({Seeding("Rocky-9.5-x86_64-dvd", 3, 1)}, distros::FindDistro("kali"))},
      {"odd texts", OddTexts()},
      {"many torrents", ManyTorrents()},
      {"many labels", ManyLabels()},
  };
  for (const Case& c : cases) {
    const std::string text = StatusJson(c.report);
    // The expected text is made from the output itself: parsed, then dumped again in one go.
    // Spacing, escapes or number forms that differ from the library's show up as a difference, and
    // invalid UTF-8 already fails in the parser. The values are not judged here; other tests
    // compare them with fixed figures. The order of keys survives because of ordered_json.
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(text,
              whole.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n")
        << c.what;
  }
}

// No piece holds the whole document, nor a torrent of many labels whole;
// the first write that fails is the last one asked for, and its error the
// outcome.
TEST(StatusJson, IsWrittenInPiecesUpToTheFirstFailedWrite) {
  for (const StatusReport& report : {ManyTorrents(), ManyLabels()}) {
    std::vector<std::string> pieces;
    const util::Error written = WriteStatusJson(report, [&](std::string_view piece) {
      // Copied into a string, as a string_view does not own its characters and the sizes are
      // needed after the write returns.
      pieces.emplace_back(piece);
      return util::Error::Ok();
    });
    ASSERT_FALSE(written) << written.message();
    size_t whole = 0;
    for (const std::string& piece : pieces) whole += piece.size();
    // More than 8 pieces are needed for the next check to be possible, and they also make the
    // third write below one from the middle.
    ASSERT_GT(pieces.size(), 8u);
    for (const std::string& piece : pieces) EXPECT_LT(piece.size(), whole / 8);

    // The first write, one in the middle and the last. The last matters on its own: no later write
    // could reveal that its error was dropped.
    for (const size_t failing : {size_t{1}, size_t{3}, pieces.size()}) {
      size_t asked = 0;
      const util::Error failed = WriteStatusJson(report, [&](std::string_view) {
        // The counter rises before it is compared, so writes are numbered from 1. One more call
        // after the failure would leave asked above failing.
        return ++asked == failing ? util::Error::Of("writing standard output: Broken pipe")
                                  : util::Error::Ok();
      });
      ASSERT_TRUE(failed) << failing;
      EXPECT_EQ(failed.message(), "writing standard output: Broken pipe");
      EXPECT_EQ(asked, failing);
    }
  }
}

// Each bad UTF-8 sequence is one U+FFFD; quotes, backslashes and controls
// are escaped; a double is written as short as it reads back.
TEST(StatusJson, WritesOddTextsEscapedAndBadUtf8Replaced) {
  // The ratios are 6 / 3 = 2.0, written with its decimal, 1 / 3, 1 / 9 and 7 / 12, each over size.
  // The torrent of unknown size has a null ratio but still adds its upload of 5 to the sums. An
  // empty label list stays on one line as [], while a filled one takes a line per label.
  EXPECT_EQ(StatusJson(OddTexts()),
            "{\n"
            "  \"distributions\": [\n"
            "    {\n"
            "      \"distribution\": \"debian\",\n"
            "      \"torrents\": 2,\n"
            "      \"size\": 3,\n"
            "      \"downloaded\": 3,\n"
            "      \"uploaded\": 6,\n"
            "      \"ratio\": 2.0,\n"
            "      \"peers\": 2,\n"
            "      \"upload_rate\": 200,\n"
            "      \"stalled_or_error\": 1,\n"
            "      \"size_unknown\": 1,\n"
            "      \"torrent_list\": [\n"
            "        {\n"
            "          \"name\": "
            "\"debian-12.9.0-\xef\xbf\xbd\xef\xbf\xbd-\\\"dvd\\\"\\\\\\u0001\\t\\n.iso\",\n"
            "          \"hash\": \"9f8e\",\n"
            "          \"state\": \"error\",\n"
            "          \"size\": 3,\n"
            "          \"size_known\": true,\n"
            "          \"downloaded\": 3,\n"
            "          \"uploaded\": 1,\n"
            "          \"ratio\": 0.3333333333333333,\n"
            "          \"peers\": 1,\n"
            "          \"upload_rate\": 100,\n"
            "          \"added_date\": 7,\n"
            "          \"error\": \"tracker said \\\"\\u001b[2J\\\" \xef\xbf\xbd\",\n"
            "          \"warning\": null,\n"
            "          \"labels\": [\n"
            "            \"ferried\",\n"
            "            \"\x7f\xe2\x80\xae\",\n"
            "            \"\"\n"
            "          ]\n"
            "        },\n"
            "        {\n"
            "          \"name\": \"debian-12.8.0-amd64-netinst.iso\",\n"
            "          \"hash\": \"h-debian-12.8.0-amd64-netinst.iso\",\n"
            "          \"state\": \"seeding\",\n"
            "          \"size\": 0,\n"
            "          \"size_known\": false,\n"
            "          \"downloaded\": 0,\n"
            "          \"uploaded\": 5,\n"
            "          \"ratio\": null,\n"
            "          \"peers\": 1,\n"
            "          \"upload_rate\": 100,\n"
            "          \"added_date\": 6,\n"
            "          \"error\": null,\n"
            "          \"warning\": \"busy\",\n"
            "          \"labels\": []\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"other\": {\n"
            "    \"torrents\": 1,\n"
            "    \"size\": 9,\n"
            "    \"downloaded\": 9,\n"
            "    \"uploaded\": 1,\n"
            "    \"ratio\": 0.1111111111111111,\n"
            "    \"peers\": 1,\n"
            "    \"upload_rate\": 100,\n"
            "    \"stalled_or_error\": 0,\n"
            "    \"size_unknown\": 0\n"
            "  },\n"
            "  \"total\": {\n"
            "    \"torrents\": 3,\n"
            "    \"size\": 12,\n"
            "    \"downloaded\": 12,\n"
            "    \"uploaded\": 7,\n"
            "    \"ratio\": 0.5833333333333334,\n"
            "    \"peers\": 3,\n"
            "    \"upload_rate\": 300,\n"
            "    \"stalled_or_error\": 1,\n"
            "    \"size_unknown\": 1\n"
            "  }\n"
            "}\n");
}

TEST(StatusJson, SummaryListsNoTorrentsAndAnEmptyDaemonNoDistributions) {
  const nlohmann::json summary = nlohmann::json::parse(
      StatusJson(BuildStatusReport({Seeding("Rocky-9.5-x86_64-dvd", 1, 1)}, nullptr)));
  ASSERT_EQ(summary["distributions"].size(), 1u);
  // The key is absent, not an empty list, so a reader can tell a summary from a report on one
  // distribution.
  EXPECT_FALSE(summary["distributions"][0].contains("torrent_list"));

  const nlohmann::json empty = nlohmann::json::parse(StatusJson(BuildStatusReport({}, nullptr)));
  // An empty array rather than null, so a reader can loop over it without a special case; total is
  // still there with its zero count.
  EXPECT_EQ(empty["distributions"], nlohmann::json::array());
  EXPECT_EQ(empty["total"]["torrents"], 0);
  EXPECT_EQ(empty["total"]["ratio"], nullptr);
}

}  // namespace
}  // namespace command
