// torrent-add against the scripted fake daemon: what it hands back of the
// answer, and the kind of each way it fails.

#include "transmission/torrent_add.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/case_name.h"
#include "support/dialects.h"
#include "support/spawned_server.h"

namespace transmission {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::PrintTo;

// Sent as the request's filename and compared there word for word. The answers are scripted, so no
// torrent has to exist behind it.
constexpr const char* kAddress = "http://127.0.0.1:1/a.torrent";

// The parameter is the dialect the client speaks. The scripted replies and the expected answers
// below are written once, in the legacy names, and have to hold for either dialect.
class TorrentAddIn : public testing::TestWithParam<Dialect> {};

TEST_P(TorrentAddIn, SendsTheAddressAndHandsBackWhatTheDaemonSaid) {
  const Dialect dialect = GetParam();
  // The id and the files are there to be dropped: if TorrentAdd handed either back, the comparison
  // with the kept members would fail.
  const json added = {{"hashString", "ab"}, {"id", 1}, {"name", "a"}, {"files", json::array({{}})}};
  // Of what the daemon says of a torrent, only what the run reports is kept.
  const json kept = {{"hashString", "ab"}, {"name", "a"}};
  // One step for each of the three calls below, in this order: added, duplicate, then a null
  // member. A call put in between would shift the answers of those after it.
  FakeDaemon daemon(json::array({testsupport::ReplyStep({{"torrent-added", added}}),
                                 testsupport::ReplyStep({{"torrent-duplicate", added}}),
                                 testsupport::ReplyStep({{"torrent-added", nullptr}})}));
  Client client = daemon.client(testsupport::ShortLimitIn(dialect));

  util::Result<TorrentAddAnswer> first = TorrentAdd(client, kAddress);
  ASSERT_TRUE(first.ok()) << first.error().message();
  // An empty optional never equals a value, so this also checks that the torrent is there at all.
  EXPECT_EQ(first.value().added, kept);
  EXPECT_EQ(first.value().duplicate, std::nullopt);

  util::Result<TorrentAddAnswer> second = TorrentAdd(client, kAddress);
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_EQ(second.value().added, std::nullopt);
  EXPECT_EQ(second.value().duplicate, kept);

  // A null member is no torrent.
  util::Result<TorrentAddAnswer> third = TorrentAdd(client, kAddress);
  ASSERT_TRUE(third.ok()) << third.error().message();
  EXPECT_EQ(third.value().added, std::nullopt);
  EXPECT_EQ(third.value().duplicate, std::nullopt);

  // Three calls have to make exactly three requests, so a repeated or additional one shows here.
  // The size is asserted first because the lines below index into the list.
  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["json"]["method"], testsupport::Spelled(dialect, "torrent-add"));
  // The whole object is compared, so an argument sent besides filename fails the test. Only the
  // member that holds the arguments depends on the dialect; filename is spelt the same in both.
  EXPECT_EQ(requests[0]["json"][testsupport::ArgumentsMember(dialect)],
            json({{"filename", kAddress}}));
}

// In JSON-RPC, an answer in the legacy names holds neither torrent.
TEST(TorrentAddInJsonRpc, AnswerMembersInLegacyNamesAreNone) {
  const json added = {{"hashString", "ab"}, {"name", "a"}};
  // The bodies are written out in full so that the test itself picks the spelling of each key. The
  // first answer has both outer names in the legacy form; the second has the right outer name
  // around a legacy hashString.
  FakeDaemon daemon(
      json::array({{{"echo_tag", true},
                    {"body",
                     {{"jsonrpc", "2.0"},
                      {"result", {{"torrent-added", added}, {"torrent-duplicate", added}}}}}},
                   {{"echo_tag", true},
                    {"body", {{"jsonrpc", "2.0"}, {"result", {{"torrent_added", added}}}}}}}));
  Client client = daemon.client(testsupport::ShortLimitIn(Dialect::kJsonRpc));
  util::Result<TorrentAddAnswer> legacy = TorrentAdd(client, kAddress);
  // Names that are not recognised leave the answer empty; they do not make the call fail.
  ASSERT_TRUE(legacy.ok()) << legacy.error().message();
  EXPECT_EQ(legacy.value().added, std::nullopt);
  EXPECT_EQ(legacy.value().duplicate, std::nullopt);
  // Nor is a legacy name inside it read.
  util::Result<TorrentAddAnswer> inside = TorrentAdd(client, kAddress);
  ASSERT_TRUE(inside.ok()) << inside.error().message();
  // The hashString is gone, while name stays because both dialects spell it alike.
  EXPECT_EQ(inside.value().added, json({{"name", "a"}}));
}

INSTANTIATE_TEST_SUITE_P(Both, TorrentAddIn, testsupport::BothDialects(),
                         testsupport::DialectParamName());

// One row of the table: the daemon's script for a single call and the error that call must end in.
// A script may need more than one step, as when a 409 comes before the refusal.
struct FailureCase {
  std::string name;
  json steps;
  std::string error;  // after "'torrent-add' rpc method failed: "
  bool prefix_only;   // the rest is the decoder's or libcurl's own wording
  util::ErrorKind kind;
};

// Each row is paired with each dialect, and what it expects does not depend on which one it gets.
class TorrentAddFailure : public testing::TestWithParam<std::tuple<FailureCase, Dialect>> {};

// The daemon's failures carry their kind through the method's words; a
// request it read and refused does not. The words, the legacy name of the
// method among them, are the same in either dialect.
TEST_P(TorrentAddFailure, KeepsTheKindOfTheCall) {
  const auto& [failure, dialect] = GetParam();
  FakeDaemon daemon(failure.steps);
  Client client = daemon.client(testsupport::ShortLimitIn(dialect));
  util::Result<TorrentAddAnswer> answer = TorrentAdd(client, kAddress);
  ASSERT_FALSE(answer.ok());
  const std::string& message = answer.error().message();
  // The row Unauthorized, for example, expects "'torrent-add' rpc method failed: HTTP error 401:
  // Unauthorized".
  const std::string expected = "'torrent-add' rpc method failed: " + failure.error;
  // The prefix of NoAnswer ends just before the port, which belongs to the running fake daemon and
  // cannot be written in the table.
  if (failure.prefix_only)
    EXPECT_TRUE(message.starts_with(expected)) << message;
  else
    EXPECT_EQ(message, expected);
  EXPECT_EQ(answer.error().kind(), failure.kind);
  // Holds for both kinds in the table: neither a refusal nor a daemon failure brings a trailer.
  EXPECT_EQ(answer.error().trailer(), util::Trailer::kNone);
}

// The text given here comes back at the end of the expected error: "duplicate torrent" gives "http
// request ok but payload does not indicate success: duplicate torrent".
json Refusal(const std::string& result) { return testsupport::RefuseStep(result); }

// The two refusals expect kOther and the other rows kDaemon. A 409 alone is no failure: with a
// session id in its header the client asks again and gets the next step, here a refusal.
// SessionIdGoingRound never gets past the 409, and the client gives up at the second one.
INSTANTIATE_TEST_SUITE_P(
    Table, TorrentAddFailure,
    testing::Combine(
        testing::Values(
            FailureCase{"Refused", json::array({Refusal("invalid or corrupt torrent file")}),
                        "http request ok but payload does not indicate success: invalid or corrupt "
                        "torrent file",
                        false, util::ErrorKind::kOther},
            FailureCase{
                "RefusedAfterANewSessionId",
                json::array({{{"status", 409},
                              {"headers",
                               json::array({json::array({"X-Transmission-Session-Id", "s"})})}},
                             Refusal("duplicate torrent")}),
                "http request ok but payload does not indicate success: duplicate torrent", false,
                util::ErrorKind::kOther},
            FailureCase{"Unauthorized", json::array({{{"status", 401}}}),
                        "HTTP error 401: Unauthorized", false, util::ErrorKind::kDaemon},
            FailureCase{"ServerError", json::array({{{"status", 500}}}),
                        "HTTP error 500: Internal Server Error", false, util::ErrorKind::kDaemon},
            FailureCase{"NotJson", json::array({{{"raw_body", "<html>oops</html>"}}}),
                        "can't unmarshall request answer body: ", true, util::ErrorKind::kDaemon},
            FailureCase{"WrongTag", json::array({{{"reply", nullptr}, {"tag_offset", 1}}}),
                        "http request tag and answer payload tag do not match", false,
                        util::ErrorKind::kDaemon},
            FailureCase{"SessionIdGoingRound", json::array({{{"status", 409}}}),
                        "CSRF token invalid 2 times in a row: stopping to avoid infinite loop",
                        false, util::ErrorKind::kDaemon},
            FailureCase{"NoAnswer", json::array({{{"close_without_answer", true}}}),
                        "request error: Post \"http://127.0.0.1:", true, util::ErrorKind::kDaemon}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

}  // namespace
}  // namespace transmission
