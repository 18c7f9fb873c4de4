// Removal by name against the fake daemon: one torrent-get, one
// torrent-remove, and the log lines only after the removal succeeded.

#include "common/remove_torrents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/record.h"
#include "support/log_lines.h"
#include "support/spawned_server.h"

namespace common {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using Lines = std::vector<std::string>;

using testsupport::ShortLimit;
json Answer(const json& arguments) { return testsupport::SuccessStep(arguments); }

json Listing(const json& torrents) { return Answer({{"torrents", torrents}}); }

const json kRemoved = Answer(nullptr);

// The messages of the log lines in `captured`, each checked for the
// "YYYY/MM/DD HH:MM:SS " prefix; sorted, since their order is not promised.
Lines SortedMessages(const std::string& captured) {
  Lines messages = testsupport::LogMessages(captured);
  std::sort(messages.begin(), messages.end());
  return messages;
}

struct Outcome {
  std::string error;  // "" on success
  Lines lines;
};

Outcome Remove(FakeDaemon& daemon, const std::string& marker, const std::string& relver) {
  transmission::Client client = daemon.client(ShortLimit());
  testing::internal::CaptureStderr();
  util::Error error = RemoveTorrents(marker, relver, client);
  const std::string captured = testing::internal::GetCapturedStderr();
  return {error ? error.message() : "", SortedMessages(captured)};
}

// The raw bodies must hold the members in the protocol's order, so they are
// compared as text (the tag aside).
std::string WithoutTag(const json& request) {
  const std::string body = request["body"];
  return body.substr(0, body.rfind(",\"tag\":"));
}

void ExpectListingThenRemoval(const std::vector<json>& requests, const std::string& ids) {
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(WithoutTag(requests[0]),
            R"({"method":"torrent-get","arguments":{"fields":["id","name"]})");
  EXPECT_EQ(WithoutTag(requests[1]), R"({"method":"torrent-remove","arguments":{"ids":)" + ids +
                                         R"(,"delete-local-data":true})");
}

TEST(RemoveTorrents, ListsOnceAndRemovesTheMatchesInOneRequest) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"id", 4}, {"name", "debian-12.5.0-amd64-DVD-1.iso"}},
                                     {{"id", 9}, {"name", "Fedora-Workstation-40"}},
                                     {{"id", 2}, {"name", "debian-12.5.0-arm64-DVD-1.iso"}},
                                     {{"id", 7}, {"name", "debian-11.9.0-amd64-DVD-1.iso"}},
                                 })),
                                 kRemoved}));
  const Outcome outcome = Remove(daemon, "debian", "12.5.0");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[4,2]");
  EXPECT_EQ(outcome.lines, (Lines{"debian-12.5.0-amd64-DVD-1.iso removed",
                                  "debian-12.5.0-arm64-DVD-1.iso removed"}));
}

TEST(RemoveTorrents, EveryReleaseWithTheStar) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"id", 1}, {"name", "Rocky-9.3-x86_64-dvd.iso"}},
                                     {{"id", 2}, {"name", "rocky-lowercase"}},
                                     {{"id", 3}, {"name", "Rocky-8.9-x86_64-dvd.iso"}},
                                 })),
                                 kRemoved}));
  const Outcome outcome = Remove(daemon, "Rocky", "*");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[1,3]");
  EXPECT_EQ(outcome.lines,
            (Lines{"Rocky-8.9-x86_64-dvd.iso removed", "Rocky-9.3-x86_64-dvd.iso removed"}));
}

// Release 8 is a version: the 8 inside "x86_64" does not make 9.3 match.
TEST(RemoveTorrents, ReleaseMatchesAsAVersion) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"id", 1}, {"name", "Rocky-9.3-x86_64-dvd.iso"}},
                                     {{"id", 3}, {"name", "Rocky-8.9-x86_64-dvd.iso"}},
                                 })),
                                 kRemoved}));
  const Outcome outcome = Remove(daemon, "Rocky", "8");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[3]");
  EXPECT_EQ(outcome.lines, Lines{"Rocky-8.9-x86_64-dvd.iso removed"});
}

TEST(RemoveTorrents, SkipsEntriesWithoutIdOrName) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"name", "debian-no-id"}},
                                     {{"id", 5}},
                                     {{"id", 6}, {"name", nullptr}},
                                     {{"id", nullptr}, {"name", "debian-null-id"}},
                                     {{"id", 8}, {"name", "debian-kept"}},
                                 })),
                                 kRemoved}));
  const Outcome outcome = Remove(daemon, "debian", "*");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[8]");
  EXPECT_EQ(outcome.lines, Lines{"debian-kept removed"});
}

// Torrents that share a name are all removed, each with its own line.
TEST(RemoveTorrents, RemovesEveryTorrentOfOneName) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"id", 11}, {"name", "debian-12.5.0-amd64-DVD-1.iso"}},
                                     {{"id", 12}, {"name", "Tails-6.0"}},
                                     {{"id", 13}, {"name", "debian-12.5.0-amd64-DVD-1.iso"}},
                                 })),
                                 kRemoved}));
  const Outcome outcome = Remove(daemon, "debian", "12.5.0");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[11,13]");
  EXPECT_EQ(outcome.lines, (Lines{"debian-12.5.0-amd64-DVD-1.iso removed",
                                  "debian-12.5.0-amd64-DVD-1.iso removed"}));
}

struct NoMatchCase {
  std::string name;
  json arguments;  // of the torrent-get answer
  friend void PrintTo(const NoMatchCase& c, std::ostream* os) { *os << c.name; }
};

class RemoveNothing : public testing::TestWithParam<NoMatchCase> {};

// The removal still goes out, naming no torrent.
TEST_P(RemoveNothing, SendsAnEmptyIdListAndLogsNothing) {
  FakeDaemon daemon(json::array({Answer(GetParam().arguments), kRemoved}));
  const Outcome outcome = Remove(daemon, "Fedora", "40");
  EXPECT_EQ(outcome.error, "");
  ExpectListingThenRemoval(daemon.Requests(), "[]");
  EXPECT_EQ(outcome.lines, Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveNothing,
    testing::Values(NoMatchCase{"NoMatch",
                                {{"torrents",
                                  json::array({{{"id", 1}, {"name", "fedora-40-lowercase"}},
                                               {{"id", 2}, {"name", "Fedora-Server-39"}},
                                               {{"id", 3}, {"name", "Fedora-Server-140"}}})}}},
                    NoMatchCase{"NoTorrents", {{"torrents", json::array()}}}),
    [](const testing::TestParamInfo<NoMatchCase>& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  json steps;
  std::string error;  // the whole text, or its beginning when `prefix`
  size_t requests;    // how many reached the daemon
  bool prefix = false;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RemoveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RemoveFailure, StopsWithTheErrorAndLogsNothing) {
  FakeDaemon daemon(GetParam().steps);
  const Outcome outcome = Remove(daemon, "debian", "*");
  ASSERT_NE(outcome.error, "");
  if (GetParam().prefix)
    EXPECT_TRUE(outcome.error.starts_with(GetParam().error)) << outcome.error;
  else
    EXPECT_EQ(outcome.error, GetParam().error);
  EXPECT_EQ(daemon.Requests().size(), GetParam().requests);
  EXPECT_EQ(outcome.lines, Lines{});
}

const json kDebianListing =
    Listing(json::array({{{"id", 1}, {"name", "debian-12.5.0-amd64-DVD-1.iso"}}}));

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
        // A listing whose "torrents" is no array cannot be read, so nothing is removed.
        FailureCase{"TorrentsAnObject",
                    json::array({Answer({{"torrents", {{"id", 1}}}}), kRemoved}),
                    "'torrent-get' rpc method failed: ", 1, true},
        FailureCase{"TorrentsAText", json::array({Answer({{"torrents", "debian"}}), kRemoved}),
                    "'torrent-get' rpc method failed: ", 1, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Every distribution's removal is this one, with its marker and release.
TEST(RemoveOldTorrents, PassesTheRecordsMarkerAndRelease) {
  FakeDaemon daemon(json::array({Listing(json::array({
                                     {{"id", 1}, {"name", "debian-12.5.0-amd64-DVD-1.iso"}},
                                     {{"id", 2}, {"name", "debian-11.9.0-amd64-DVD-1.iso"}},
                                     {{"id", 3}, {"name", "Debian-12.5.0-other-case"}},
                                 })),
                                 kRemoved}));
  transmission::Client client = daemon.client(ShortLimit());
  const Record record{"debian", "12.5.0", ""};
  testing::internal::CaptureStderr();
  util::Error error = record.RemoveOldTorrents(client);
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(error) << error.message();
  ExpectListingThenRemoval(daemon.Requests(), "[1]");
  EXPECT_EQ(SortedMessages(captured), Lines{"debian-12.5.0-amd64-DVD-1.iso removed"});
}

}  // namespace
}  // namespace common
