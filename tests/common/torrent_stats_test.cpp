// Reading the daemon's seeding figures: what is asked, and how a field the
// daemon sends oddly is read.

#include "common/torrent_stats.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.h"
#include "support/dialects.h"
#include "support/spawned_server.h"

namespace common {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::PrintTo;

// The top of the count's range. It is used both as a figure sent and as the result expected for a
// number too large to fit, which must stop here and not wrap round.
constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// Runs one ReadTorrentStats and gathers the torrents it hands over one at a time. The second
// callback empties the list, so torrents gathered before it runs do not stay in the result. On a
// failure only the error comes back, and whatever was gathered is dropped.
util::Result<std::vector<TorrentStats>> Listed(
    FakeDaemon& daemon, StatsDetail detail = StatsDetail::kEachTorrent,
    transmission::Dialect dialect = transmission::Dialect::kLegacy) {
  // Each call makes its own client but shares the caller's daemon, so a second call on the same
  // daemon gets the next scripted answer. NoListingFails relies on this.
  transmission::Client client = daemon.client(testsupport::ShortLimitIn(dialect));
  std::vector<TorrentStats> listed;
  // The error is declared in the condition and tests true only when the read failed, so a
  // successful read falls through to the list.
  if (util::Error failed = ReadTorrentStats(
          client, detail, [&](TorrentStats&& torrent) { listed.push_back(std::move(torrent)); },
          [&] { listed.clear(); }))
    return failed;
  return listed;
}

class TorrentStatsIn : public testing::TestWithParam<transmission::Dialect> {};

// Each field asked and read back in either dialect.
TEST_P(TorrentStatsIn, AsksForItsFieldsAndReadsThem) {
  const transmission::Dialect dialect = GetParam();
  // The script is written once, without the dialect, so both runs must yield the same figures.
  // Every value differs from what a missing field would give, so a field that is not read shows
  // up.
  FakeDaemon daemon(
      json::array({testsupport::ReplyStep({{"torrents",
                                            {{{"id", 4242},
                                              {"name", "Rocky-9.5"},
                                              {"hashString", "ab"},
                                              {"sizeWhenDone", 100},
                                              {"metadataPercentComplete", 1},
                                              {"leftUntilDone", 40},
                                              {"uploadedEver", 250},
                                              {"peersConnected", 3},
                                              {"rateUpload", 2048},
                                              {"addedDate", 1700000000},
                                              {"status", 4},
                                              {"isStalled", true},
                                              {"error", 2},
                                              {"errorString", "tracker down"},
                                              {"labels", {"keep", "isoferry"}},
                                              {"downloadDir", "/srv/seed/rocky"}}}}})}));
  util::Result<std::vector<TorrentStats>> listed =
      Listed(daemon, StatsDetail::kEachTorrent, dialect);
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  // An assertion, not an expectation: the next line takes element 0, which an empty list does not
  // have.
  ASSERT_EQ(listed.value().size(), 1u);
  const TorrentStats& t = listed.value()[0];
  EXPECT_EQ(t.id, 4242u);
  EXPECT_EQ(t.name, "Rocky-9.5");
  EXPECT_EQ(t.hash, "ab");
  EXPECT_EQ(t.size, 100u);
  EXPECT_TRUE(t.size_known);
  // No field carries this figure: it is sizeWhenDone less leftUntilDone, 100 - 40 = 60.
  EXPECT_EQ(t.downloaded, 60u);
  EXPECT_EQ(t.uploaded, 250u);
  EXPECT_EQ(t.peers, 3u);
  EXPECT_EQ(t.upload_rate, 2048u);
  EXPECT_EQ(t.added_date, 1700000000u);
  EXPECT_EQ(t.status, 4);
  EXPECT_TRUE(t.stalled);
  EXPECT_TRUE(t.in_error);
  // Error 2 sets in_error alone; a warning is a separate state, not a milder flag set along with
  // it.
  EXPECT_FALSE(t.warned);
  EXPECT_EQ(t.error_text, "tracker down");
  EXPECT_EQ(t.labels, (std::vector<std::string>{"keep", "isoferry"}));
  EXPECT_EQ(t.download_dir, "/srv/seed/rocky");

  const json sent = daemon.Requests().at(0)["json"];
  EXPECT_EQ(sent["method"], testsupport::Spelled(dialect, "torrent-get"));
  // JSON arrays compare element by element, so this list must keep the order in which the request
  // names its fields. A field added to the request needs its own place here.
  json fields = json::array();
  for (const char* field :
       {"id", "name", "hashString", "sizeWhenDone", "leftUntilDone", "uploadedEver",
        "peersConnected", "rateUpload", "addedDate", "status", "isStalled", "error", "errorString",
        "labels", "metadataPercentComplete", "downloadDir"})
    fields.push_back(testsupport::Spelled(dialect, field));
  EXPECT_EQ(sent[testsupport::ArgumentsMember(dialect)]["fields"], fields);
  // The daemon answered with its table: a row of names, a row of values.
  EXPECT_EQ(sent[testsupport::ArgumentsMember(dialect)]["format"], "table");
}

INSTANTIATE_TEST_SUITE_P(Both, TorrentStatsIn, testsupport::BothDialects(),
                         testsupport::DialectParamName());

// The one torrent of a listing whose `field` has this value (none when it is
// discarded), as it is read.
TorrentStats ReadWith(const char* field, const json& value) {
  // Only a name is sent besides the field under test, so every other figure is read as missing.
  json torrent = {{"name", "x"}};
  // A discarded value stands for a field left out altogether, which is a different case from null:
  // null is sent as it is.
  if (!value.is_discarded()) torrent[field] = value;
  // The inner braces make an array of one torrent. nlohmann::json builds an object from braces
  // only when each element is a pair that starts with a string.
  FakeDaemon daemon(json::array({testsupport::SuccessStep({{"torrents", {torrent}}})}));
  util::Result<std::vector<TorrentStats>> listed = Listed(daemon);
  // The fatal ASSERT macros return without a value, so they cannot be used in a function that
  // returns one. The failure is recorded here and the check below leaves by hand.
  EXPECT_TRUE(listed.ok()) << listed.error().message();
  if (!listed.ok() || listed.value().size() != 1) {
    ADD_FAILURE() << "not one torrent listed";
    // The caller still gets a default record to compare, but the test has already failed by then.
    return {};
  }
  return listed.value()[0];
}

struct LabelsCase {
  std::string name;
  json value;  // sent as labels
  std::vector<std::string> read;
};

class OddLabels : public testing::TestWithParam<LabelsCase> {};

// A report never fails for its labels: it shows the texts of a list.
TEST_P(OddLabels, AreReadAsTheTextsOfAList) {
  EXPECT_EQ(ReadWith("labels", GetParam().value).labels, GetParam().read);
}

// In the last row 1, null and the nested list are skipped, and "b" is not lifted out of its list.
// The texts kept stay in the order sent.
INSTANTIATE_TEST_SUITE_P(Table, OddLabels,
                         testing::Values(LabelsCase{"Missing", json(json::value_t::discarded), {}},
                                         LabelsCase{"Null", nullptr, {}},
                                         LabelsCase{"Text", "keep", {}},
                                         LabelsCase{"Object", {{"0", "keep"}}, {}},
                                         LabelsCase{"Empty", json::array(), {}},
                                         LabelsCase{"OthersAmongTexts",
                                                    {"a", 1, nullptr, json::array({"b"}), "c"},
                                                    {"a", "c"}}),
                         testsupport::CaseName());

struct OddCase {
  std::string name;
  json value;  // sent as uploadedEver
  uint64_t read;
};

class OddNumber : public testing::TestWithParam<OddCase> {};

// ReadWith itself expects the listing to succeed, so a value that made the whole read fail would
// be caught here even where the expected count is 0.
TEST_P(OddNumber, IsReadAsACountWithoutFailing) {
  EXPECT_EQ(ReadWith("uploadedEver", GetParam().value).uploaded, GetParam().read);
}

// Fractions are cut, so 12.75 gives 12, and anything below zero gives 0. 1e30 lies far above the
// 64-bit limit of about 1.8e19 and gives kMost. A text is not parsed and true does not count as 1.
INSTANTIATE_TEST_SUITE_P(Table, OddNumber,
                         testing::Values(OddCase{"Missing", json(json::value_t::discarded), 0},
                                         OddCase{"Null", nullptr, 0}, OddCase{"Text", "12", 0},
                                         OddCase{"Negative", -5, 0}, OddCase{"Fraction", 12.75, 12},
                                         OddCase{"NegativeFraction", -0.5, 0},
                                         OddCase{"Huge", 1e30, kMost},
                                         OddCase{"Most", kMost, kMost}, OddCase{"Boolean", true, 0},
                                         OddCase{"Object", json::object(), 0}),
                         testsupport::CaseName());

// Each row varies one field but states all three flags, so a change in how the error is read
// cannot quietly alter size_known, or the other way round.
struct FlagCase {
  std::string name;
  const char* field;
  json value;  // sent as `field`
  bool in_error;
  bool warned;
  bool size_known;
};

class Flags : public testing::TestWithParam<FlagCase> {};

// The daemon's error 1 is a tracker's warning: the torrent goes on; 2 (a
// tracker's error), 3 (a local error) and codes it has none of are errors.
// A magnet link's torrent has no size until its metadata is whole.
TEST_P(Flags, SayWhatTheDaemonsFiguresMean) {
  const TorrentStats read = ReadWith(GetParam().field, GetParam().value);
  EXPECT_EQ(read.in_error, GetParam().in_error);
  EXPECT_EQ(read.warned, GetParam().warned);
  EXPECT_EQ(read.size_known, GetParam().size_known);
}

constexpr const char* kError = "error";
constexpr const char* kMetadata = "metadataPercentComplete";
// ReadWith leaves the field out when it is given this value.
const json kMissing = json(json::value_t::discarded);

// A code is compared as a number, so 1 and 1.0 both warn, while 0, -1 and the text "1" set neither
// flag. The size is unknown only for a number below 1, such as 0.999 or -1; metadata that is
// missing, null, a text or a boolean leaves it known.
INSTANTIATE_TEST_SUITE_P(
    Table, Flags,
    testing::Values(FlagCase{"ErrorMissing", kError, kMissing, false, false, true},
                    FlagCase{"ErrorNone", kError, 0, false, false, true},
                    FlagCase{"Warning", kError, 1, false, true, true},
                    FlagCase{"WarningAsAFloat", kError, 1.0, false, true, true},
                    FlagCase{"TrackerError", kError, 2, true, false, true},
                    FlagCase{"LocalError", kError, 3, true, false, true},
                    FlagCase{"UnknownErrorCode", kError, 4, true, false, true},
                    FlagCase{"NegativeErrorCode", kError, -1, false, false, true},
                    FlagCase{"ErrorCodeAsText", kError, "1", false, false, true},
                    FlagCase{"MetadataMissing", kMetadata, kMissing, false, false, true},
                    FlagCase{"MetadataWhole", kMetadata, 1, false, false, true},
                    FlagCase{"MetadataWholeAsAFloat", kMetadata, 1.0, false, false, true},
                    FlagCase{"MetadataNone", kMetadata, 0, false, false, false},
                    FlagCase{"MetadataNoneAsAFloat", kMetadata, 0.0, false, false, false},
                    FlagCase{"MetadataAlmostWhole", kMetadata, 0.999, false, false, false},
                    FlagCase{"MetadataNegative", kMetadata, -1, false, false, false},
                    FlagCase{"MetadataNull", kMetadata, nullptr, false, false, true},
                    FlagCase{"MetadataAsText", kMetadata, "0", false, false, true},
                    FlagCase{"MetadataBoolean", kMetadata, false, false, false, true}),
    testsupport::CaseName());

// Sums ask only for what they add up; the rest stays as if not sent.
TEST(TorrentStats, SumsAskForLess) {
  // An empty list is a valid answer, so the read succeeds and only the request matters here.
  FakeDaemon daemon(json::array({testsupport::SuccessStep({{"torrents", json::array()}})}));
  ASSERT_TRUE(Listed(daemon, StatsDetail::kSums).ok());
  // The member is spelled "arguments" outright because Listed defaults to the legacy dialect.
  // Compared with a full listing, the id, hash, added date, status, error text, labels and
  // download directory are not asked for.
  EXPECT_EQ(daemon.Requests().at(0)["json"]["arguments"]["fields"],
            json({"name", "sizeWhenDone", "leftUntilDone", "uploadedEver", "peersConnected",
                  "rateUpload", "isStalled", "error", "metadataPercentComplete"}));
}

// More left than wanted is none held, not a wrap-around; a status or a
// stall flag of another type reads as none.
TEST(TorrentStats, OddEntries) {
  FakeDaemon daemon(
      json::array({testsupport::SuccessStep({{"torrents",
                                              {{{"sizeWhenDone", 10}, {"leftUntilDone", 99}},
                                               {{"status", "seeding"}, {"isStalled", 1}}}}})}));
  util::Result<std::vector<TorrentStats>> listed = Listed(daemon);
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  ASSERT_EQ(listed.value().size(), 2u);
  // Unsigned, 10 - 99 would wrap to 18446744073709551527, so the larger remainder has to be caught
  // before subtracting.
  EXPECT_EQ(listed.value()[0].downloaded, 0u);
  // 0 would not do for "none": Transmission uses it for a stopped torrent.
  EXPECT_EQ(listed.value()[1].status, -1);
  // The number 1 is not taken as true: only a JSON boolean sets the flag.
  EXPECT_FALSE(listed.value()[1].stalled);
}

// An answer that is no listing is no report: a torrent list that is no list,
// or an entry that is no torrent (the daemon's table has its names as row 1).
TEST(TorrentStats, NoListingFails) {
  // The first answer's braces hold a pair that starts with a string, so they build the object
  // {"a": 1}. The second is a real list whose first entry is sound and whose second is the number
  // 5.
  FakeDaemon daemon(json::array({testsupport::SuccessStep({{"torrents", {{"a", 1}}}}),
                                 testsupport::SuccessStep({{"torrents", {{{"name", "a"}}, 5}}})}));
  // The reasons stand in the order of the scripted answers, one for each call. Names are row 1 and
  // torrent "a" is row 2, which makes the 5 row 3.
  for (const char* reason :
       {"\"torrents\" is object, not an array", "row 3 of \"torrents\" is number, not an array"}) {
    util::Result<std::vector<TorrentStats>> refused = Listed(daemon);
    // One sound torrent before the bad row does not make a partial listing: the whole read is
    // refused.
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              std::string("'torrent-get' rpc method failed: can't unmarshall request answer "
                          "body: ") +
                  reason);
  }
}

}  // namespace
}  // namespace common
