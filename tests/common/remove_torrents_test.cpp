// Removal by name against the fake daemon: one torrent-get, at most one
// torrent-remove naming the torrents by hash, and the log lines only after
// the removal succeeded.

#include "common/remove_torrents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/record.h"
#include "common/torrent_listing.h"
#include "support/case_name.h"
#include "support/dialects.h"
#include "support/log_lines.h"
#include "support/logged.h"
#include "support/spawned_server.h"

namespace common {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using transmission::Dialect;
using Lines = std::vector<std::string>;
using testsupport::PrintTo;

using testsupport::ShortLimit;
json Answer(const json& arguments) { return testsupport::SuccessStep(arguments); }

// In the protocol of the request: for the legacy one, as Answer() writes it.
json Listing(const json& torrents) { return testsupport::ReplyStep({{"torrents", torrents}}); }

const json kRemoved = testsupport::ReplyStep();

// The messages of the log lines in `captured`, each checked for the
// "YYYY/MM/DD HH:MM:SS " prefix; sorted, since their order is not promised.
Lines SortedMessages(const std::string& captured) {
  Lines messages = testsupport::LogMessages(captured);
  std::sort(messages.begin(), messages.end());
  return messages;
}

using testsupport::Outcome;

// The lines come sorted, since their order is not promised.
// `release` none: every release.
Outcome Remove(FakeDaemon& daemon, std::string_view marker,
               const std::optional<std::string>& release, Dialect dialect = Dialect::kLegacy) {
  transmission::Client client = daemon.client(testsupport::ShortLimitIn(dialect));
  const Opening openings[] = {{.text = marker}};
  Outcome outcome = testsupport::Logged(
      [&] { return RemoveTorrents(Record{.openings = openings, .release = release}, client); });
  std::sort(outcome.lines.begin(), outcome.lines.end());
  return outcome;
}

// The raw bodies must hold the members in the protocol's order, so they are
// compared as text (the tag, or JSON-RPC's id, aside).
std::string WithoutTag(const json& request) {
  const std::string body = request["body"];
  return body.substr(0, body.rfind(request["dialect"] == "jsonrpc" ? ",\"id\":" : ",\"tag\":"));
}

std::string ListingRequest(Dialect dialect) {
  return dialect == Dialect::kJsonRpc
             ? R"({"jsonrpc":"2.0","method":"torrent_get","params":{"fields":["id","name","hash_string","download_dir"]})"
             : R"({"method":"torrent-get","arguments":{"fields":["id","name","hashString","downloadDir"]})";
}

std::string RemovalRequest(Dialect dialect, const json& hashes, bool with_data = true) {
  const std::string data = with_data ? "true" : "false";
  return dialect == Dialect::kJsonRpc
             ? R"({"jsonrpc":"2.0","method":"torrent_remove","params":{"ids":)" + hashes.dump() +
                   R"(,"delete_local_data":)" + data + "}"
             : R"({"method":"torrent-remove","arguments":{"ids":)" + hashes.dump() +
                   R"(,"delete-local-data":)" + data + "}";
}

// A made-up info hash, 40 hex digits, distinct for each number.
std::string Hash(int number) {
  char text[41];
  std::snprintf(text, sizeof text, "%040x", number);
  return text;
}

json Entry(int number, const std::string& name, const std::string& folder = "/srv/torrents") {
  return {{"id", number}, {"name", name}, {"hashString", Hash(number)}, {"downloadDir", folder}};
}

// `ids` lists the numbers whose hashes the removal must name, in order.
void ExpectListingThenRemoval(const std::vector<json>& requests, const std::vector<int>& ids,
                              Dialect dialect = Dialect::kLegacy) {
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(WithoutTag(requests[0]), ListingRequest(dialect));
  json hashes = json::array();
  for (int id : ids) hashes.push_back(Hash(id));
  EXPECT_EQ(WithoutTag(requests[1]), RemovalRequest(dialect, hashes));
}

void ExpectListingOnly(const std::vector<json>& requests) {
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(WithoutTag(requests[0]), ListingRequest(Dialect::kLegacy));
}

struct RemovalCase {
  std::string name;
  std::string marker;
  std::optional<std::string> relver;  // none: every release
  json torrents;                      // the torrent-get answer's
  std::vector<int> removed;           // the numbers whose hashes the removal names, in order
  Lines lines;                        // sorted
};

class Removal : public testing::TestWithParam<std::tuple<RemovalCase, Dialect>> {};

// One torrent-get, one torrent-remove naming the matches, one line each, in
// either dialect.
TEST_P(Removal, ListsOnceAndRemovesTheMatchesInOneRequest) {
  const auto& [c, dialect] = GetParam();
  FakeDaemon daemon(json::array({Listing(c.torrents), kRemoved}));
  const Outcome outcome = Remove(daemon, c.marker, c.relver, dialect);
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), c.removed, dialect);
  EXPECT_EQ(outcome.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Removal,
    testing::Combine(
        testing::Values(
            RemovalCase{
                "OneRelease",
                "debian",
                "12.5.0",
                json::array({
                    Entry(4, "debian-12.5.0-amd64-DVD-1.iso"),
                    Entry(9, "Fedora-Workstation-40"),
                    Entry(2, "debian-12.5.0-arm64-DVD-1.iso"),
                    Entry(7, "debian-11.9.0-amd64-DVD-1.iso"),
                }),
                {4, 2},
                {"debian-12.5.0-amd64-DVD-1.iso removed", "debian-12.5.0-arm64-DVD-1.iso removed"}},
            // The marker opens the name in any case; a name that only holds it stays.
            RemovalCase{"EveryReleaseWithoutARelease",
                        "Rocky",
                        std::nullopt,
                        json::array({
                            Entry(1, "Rocky-9.3-x86_64-dvd.iso"),
                            Entry(2, "rocky-lowercase"),
                            Entry(3, "Rocky-8.9-x86_64-dvd.iso"),
                            Entry(4, "Rocky.1976.1080p.BluRay.x264"),
                            Entry(5, "RockyBalboa"),
                        }),
                        {1, 2, 3},
                        {"Rocky-8.9-x86_64-dvd.iso removed", "Rocky-9.3-x86_64-dvd.iso removed",
                         "rocky-lowercase removed"}},
            // Release 8 is a version: the 8 inside "x86_64" does not make 9.3 match.
            RemovalCase{"ReleaseMatchesAsAVersion",
                        "Rocky",
                        "8",
                        json::array({
                            Entry(1, "Rocky-9.3-x86_64-dvd.iso"),
                            Entry(3, "Rocky-8.9-x86_64-dvd.iso"),
                        }),
                        {3},
                        {"Rocky-8.9-x86_64-dvd.iso removed"}},
            // Torrents that share a name are all removed, each with its own line.
            RemovalCase{
                "EveryTorrentOfOneName",
                "debian",
                "12.5.0",
                json::array({
                    Entry(11, "debian-12.5.0-amd64-DVD-1.iso"),
                    Entry(12, "Tails-6.0"),
                    Entry(13, "debian-12.5.0-amd64-DVD-1.iso"),
                }),
                {11, 13},
                {"debian-12.5.0-amd64-DVD-1.iso removed", "debian-12.5.0-amd64-DVD-1.iso removed"}},
            // A name from the daemon is outside text: each removal stays one line,
            // and no byte of the name can move the cursor, recolour or forge a line.
            RemovalCase{"NamesLoggedPrintable",
                        "debian",
                        std::nullopt,
                        json::array({
                            Entry(1, "debian-\x1b[31mred"),
                            Entry(2, "debian-\x1b]0;title\x07"),
                            Entry(3, "debian-x\n2099/01/01 00:00:00 forged removed"),
                            Entry(4,
                                  "debian-\xe2\x80\xae"
                                  "evil-\xc3\xa9t\xc3\xa9"),
                        }),
                        {1, 2, 3, 4},
                        {"debian-\\u202eevil-\xc3\xa9t\xc3\xa9 removed",
                         "debian-\\x1b[31mred removed", "debian-\\x1b]0;title\\a removed",
                         "debian-x\\n2099/01/01 00:00:00 forged removed removed"}}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// Only a whole info hash is sent: any other text in "ids" may select other
// torrents ("recently-active" selects every torrent active of late).
TEST(RemoveTorrents, SkipsEntriesWithoutNameOrUsableHash) {
  FakeDaemon daemon(json::array(
      {Listing(json::array({
           {{"id", 1}, {"name", "debian-no-hash"}},
           {{"id", 2}, {"name", "debian-null-hash"}, {"hashString", nullptr}},
           {{"id", 3}, {"name", "debian-number-hash"}, {"hashString", 3}},
           {{"id", 4}, {"name", "debian-active"}, {"hashString", "recently-active"}},
           {{"id", 5}, {"name", "debian-short"}, {"hashString", Hash(5).substr(1)}},
           {{"id", 6}, {"name", "debian-long"}, {"hashString", Hash(6) + "0"}},
           {{"id", 7}, {"name", "debian-not-hex"}, {"hashString", std::string(40, 'g')}},
           {{"id", 8}, {"hashString", Hash(8)}},
           {{"id", 9}, {"name", nullptr}, {"hashString", Hash(9)}},
           // Neither the id nor its case decide anything.
           {{"name", "debian-no-id"}, {"hashString", "ABCDEF" + Hash(10).substr(6)}},
           Entry(11, "debian-kept"),
       })),
       kRemoved}));
  const Outcome outcome = Remove(daemon, "debian", std::nullopt);
  EXPECT_EQ(outcome.error, "");
  ASSERT_EQ(daemon.Requests().size(), 2u);
  EXPECT_EQ(daemon.Requests()[1]["json"]["arguments"]["ids"],
            json::array({"ABCDEF" + Hash(10).substr(6), Hash(11)}));
  EXPECT_EQ(outcome.lines, (Lines{"debian-kept removed", "debian-no-id removed"}));
}

struct NoMatchCase {
  std::string name;
  json arguments;  // of the torrent-get answer
};

class RemoveNothing : public testing::TestWithParam<NoMatchCase> {};

// No removal goes out at all: the fake would answer a second request, and
// none arrives.
TEST_P(RemoveNothing, SendsNoRemovalAndLogsNothing) {
  FakeDaemon daemon(json::array({Answer(GetParam().arguments), kRemoved}));
  const Outcome outcome = Remove(daemon, "Fedora", "40");
  EXPECT_EQ(outcome.error, "");
  ExpectListingOnly(daemon.Requests());
  EXPECT_EQ(outcome.lines, Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveNothing,
    testing::Values(NoMatchCase{"NoMatch",
                                {{"torrents", json::array({Entry(1, "Fedora.Magazine-40"),
                                                           Entry(2, "Fedora-Server-39"),
                                                           Entry(3, "Fedora-Server-140")})}}},
                    NoMatchCase{"MatchWithoutHash",
                                {{"torrents", json::array({{{"id", 1}, {"name", "Fedora-40"}}})}}},
                    NoMatchCase{"NoTorrents", {{"torrents", json::array()}}}),
    testsupport::CaseName());
struct FailureCase {
  std::string name;
  json steps;
  std::string error;  // the whole text, or its beginning when `prefix`
  size_t requests;    // how many reached the daemon
  bool prefix = false;
};

class RemoveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RemoveFailure, StopsWithTheErrorAndLogsNothing) {
  FakeDaemon daemon(GetParam().steps);
  const Outcome outcome = Remove(daemon, "debian", std::nullopt);
  ASSERT_NE(outcome.error, "");
  if (GetParam().prefix)
    EXPECT_TRUE(outcome.error.starts_with(GetParam().error)) << outcome.error;
  else
    EXPECT_EQ(outcome.error, GetParam().error);
  EXPECT_EQ(daemon.Requests().size(), GetParam().requests);
  EXPECT_EQ(outcome.lines, Lines{});
}

const std::string kGarbledListing =
    "'torrent-get' rpc method failed: can't unmarshall request answer body: ";

const json kDebianListing = Listing(json::array({Entry(1, "debian-12.5.0-amd64-DVD-1.iso")}));

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveFailure,
    testing::Values(
        FailureCase{"ListingRefused", json::array({{{"status", 401}}}),
                    "'torrent-get' rpc method failed: HTTP error 401: Unauthorized", 1},
        FailureCase{"ListingNotSuccess",
                    json::array({{{"echo_tag", true}, {"body", {{"result", "no way"}}}}}),
                    "'torrent-get' rpc method failed: http request ok but payload does not "
                    "indicate success: no way",
                    1},
        FailureCase{"RemovalRefused", json::array({kDebianListing, {{"status", 500}}}),
                    "'torrent-remove' rpc method failed: HTTP error 500: Internal Server Error", 2},
        FailureCase{
            "RemovalNotSuccess",
            json::array({kDebianListing,
                         {{"echo_tag", true}, {"body", {{"result", "permission denied"}}}}}),
            "'torrent-remove' rpc method failed: http request ok but payload does not "
            "indicate success: permission denied",
            2},
        FailureCase{"RemovalWrongTag",
                    json::array({kDebianListing,
                                 {{"echo_tag", true},
                                  {"tag_offset", 7},
                                  {"body", {{"result", "success"}}}}}),
                    "'torrent-remove' rpc method failed: http request tag and answer payload tag "
                    "do not match",
                    2},
        // An answer that is no listing cannot be read, so nothing is removed,
        // however much of it reads as a match.
        FailureCase{"TorrentsAnObject",
                    json::array({Answer({{"torrents", {{"id", 1}}}}), kRemoved}),
                    "'torrent-get' rpc method failed: ", 1, true},
        FailureCase{"TorrentsAText", json::array({Answer({{"torrents", "debian"}}), kRemoved}),
                    "'torrent-get' rpc method failed: ", 1, true},
        FailureCase{"NullTorrents", json::array({Answer({{"torrents", nullptr}}), kRemoved}),
                    kGarbledListing + "\"torrents\" is null, not an array", 1},
        FailureCase{"TorrentsMissing", json::array({Answer(json::object()), kRemoved}),
                    kGarbledListing + "\"arguments\" has no \"torrents\"", 1},
        FailureCase{"NoArguments", json::array({Answer(nullptr), kRemoved}),
                    kGarbledListing + "the answer has no \"arguments\"", 1},
        FailureCase{
            "ArgumentsAList",
            json::array(
                {Answer(json::array(
                     {{{"torrents", json::array({Entry(1, "debian-12.5.0-amd64-DVD-1.iso")})}}})),
                 kRemoved}),
            kGarbledListing + "\"arguments\" is array, not an object", 1},
        FailureCase{"EntryNotATorrent",
                    json::array({Listing(json::array({Entry(1, "debian-12.5.0-amd64-DVD-1.iso"),
                                                      "debian-12.5.0-arm64-DVD-1.iso"})),
                                 kRemoved}),
                    kGarbledListing + "entry 2 of \"torrents\" is string, not an object", 1}),
    testsupport::CaseName());

// Every distribution's removal is this one, with its row's openings and the
// release.
TEST(RemoveTorrents, TakesTheRecordsOpeningsAndRelease) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     Entry(1, "debian-12.5.0-amd64-DVD-1.iso"),
                                     Entry(2, "debian-11.9.0-amd64-DVD-1.iso"),
                                     Entry(3, "Debian-12.5.0-other-case"),
                                     Entry(4, "my-debian-12.5.0-notes"),
                                 })),
                                 kRemoved}));
  transmission::Client client = daemon.client(ShortLimit());
  constexpr Opening kOpenings[] = {{.text = "debian"}};
  const Record record{.openings = kOpenings, .release = "12.5.0"};
  testing::internal::CaptureStderr();
  util::Error error = RemoveTorrents(record, client);
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(error) << error.message();
  ExpectListingThenRemoval(daemon.Requests(), {1, 3});
  EXPECT_EQ(SortedMessages(captured),
            (Lines{"Debian-12.5.0-other-case removed", "debian-12.5.0-amd64-DVD-1.iso removed"}));
}

// --- files another torrent uses --------------------------------------------------

// A listed torrent as ListTorrents reads Entry(number, name, folder).
ListedTorrent Listed(int number, const std::string& name,
                     const std::string& folder = "/srv/torrents") {
  return ListedTorrent{
      .hash = Hash(number), .name = name, .percent_done = std::nullopt, .download_dir = folder};
}

struct SharedCase {
  std::string name;
  std::vector<ListedTorrent> listing;
  std::vector<int> removed;    // which of the listing go (by number)
  std::vector<int> with_data;  // the first torrent-remove's, in order
  std::vector<int> without;    // the second one's, without data
  Lines lines;                 // sorted
};

class SharedFiles : public testing::TestWithParam<std::tuple<SharedCase, Dialect>> {};

// A torrent removed whose folder and name are those of one that stays goes
// without its data, in a request of its own after the others.
TEST_P(SharedFiles, AreLeftToTheTorrentThatStays) {
  const auto& [c, dialect] = GetParam();
  FakeDaemon daemon(json::array({kRemoved, kRemoved}));
  transmission::Client client = daemon.client(testsupport::ShortLimitIn(dialect));
  std::vector<ListedTorrent> removed;
  for (int number : c.removed)
    removed.push_back(*std::find_if(c.listing.begin(), c.listing.end(),
                                    [&](const auto& t) { return t.hash == Hash(number); }));
  Outcome outcome =
      testsupport::Logged([&] { return RemoveListedTorrents(client, removed, c.listing); });
  std::sort(outcome.lines.begin(), outcome.lines.end());
  EXPECT_EQ(outcome.error, "");
  std::vector<std::string> sent;
  for (const json& request : daemon.Requests()) sent.push_back(WithoutTag(request));
  std::vector<std::string> expected;
  for (const auto& [numbers, with_data] :
       {std::pair{c.with_data, true}, std::pair{c.without, false}}) {
    json hashes = json::array();
    for (int number : numbers) hashes.push_back(Hash(number));
    if (!numbers.empty()) expected.push_back(RemovalRequest(dialect, hashes, with_data));
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(outcome.lines, c.lines);
}

const char* const kIso = "Rocky-9.4-x86_64-dvd";
const char* const kShared =
    "Rocky-9.4-x86_64-dvd removed (its files stay: another torrent uses them)";

INSTANTIATE_TEST_SUITE_P(
    Table, SharedFiles,
    testing::Combine(
        testing::Values(
            SharedCase{"OneStaysInTheSameFolder",
                       {Listed(1, kIso), Listed(2, kIso), Listed(3, "Rocky-9.3-x86_64-dvd")},
                       {1, 3},
                       {3},
                       {1},
                       {"Rocky-9.3-x86_64-dvd removed", kShared}},
            SharedCase{"OnlyShared", {Listed(1, kIso), Listed(2, kIso)}, {2}, {}, {2}, {kShared}},
            // Both go: nobody keeps the files.
            SharedCase{"BothGo",
                       {Listed(1, kIso), Listed(2, kIso)},
                       {1, 2},
                       {1, 2},
                       {},
                       {"Rocky-9.4-x86_64-dvd removed", "Rocky-9.4-x86_64-dvd removed"}},
            // Another folder, or another name (compared exactly), is other files.
            SharedCase{"OtherFolder",
                       {Listed(1, kIso), Listed(2, kIso, "/srv/mine")},
                       {1},
                       {1},
                       {},
                       {"Rocky-9.4-x86_64-dvd removed"}},
            SharedCase{"OtherCase",
                       {Listed(1, kIso), Listed(2, "rocky-9.4-x86_64-dvd")},
                       {1},
                       {1},
                       {},
                       {"Rocky-9.4-x86_64-dvd removed"}}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// --- a removal without an answer ----------------------------------------------------

const json kNoAnswer = {{"close_without_answer", true}};

struct LostAnswerCase {
  std::string name;
  json check;   // the answer to the torrent-get that follows
  Lines lines;  // sorted
};

class LostAnswer : public testing::TestWithParam<LostAnswerCase> {};

// The daemon may have removed them before the connection dropped: one
// torrent-get of their hashes tells which went, and each gets its line
// before the error.
TEST_P(LostAnswer, AsksWhichWentAndSaysSo) {
  const LostAnswerCase& c = GetParam();
  FakeDaemon daemon(json::array(
      {Listing(json::array({Entry(1, "debian-12.5.0-amd64-DVD-1.iso"),
                            Entry(2, "debian-12.5.0-arm64-DVD-1.iso"), Entry(3, "Fedora-40")})),
       kNoAnswer, kNoAnswer, c.check, c.check}));
  const Outcome outcome = Remove(daemon, "debian", std::nullopt);
  EXPECT_TRUE(outcome.error.starts_with("'torrent-remove' rpc method failed: request error: "))
      << outcome.error;
  EXPECT_EQ(outcome.lines, c.lines);
  const std::vector<json> requests = daemon.Requests();
  // The listing, the removal and its one resend on a new connection, the check.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(WithoutTag(requests[3]), R"({"method":"torrent-get","arguments":{"ids":[")" + Hash(1) +
                                         R"(",")" + Hash(2) + R"("],"fields":["hashString"]})");
}

INSTANTIATE_TEST_SUITE_P(Table, LostAnswer,
                         testing::Values(LostAnswerCase{"BothWent",
                                                        Listing(json::array()),
                                                        {"debian-12.5.0-amd64-DVD-1.iso removed",
                                                         "debian-12.5.0-arm64-DVD-1.iso removed"}},
                                         LostAnswerCase{
                                             "OneWent",
                                             Listing(json::array({{{"hashString", Hash(2)}}})),
                                             {"debian-12.5.0-amd64-DVD-1.iso removed"}},
                                         // What cannot be told is not claimed.
                                         LostAnswerCase{"NoneCanBeTold", kNoAnswer, {}},
                                         LostAnswerCase{"CheckRefused", {{"status", 500}}, {}}),
                         testsupport::CaseName());

}  // namespace
}  // namespace common
