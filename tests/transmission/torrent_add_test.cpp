// torrent-add against the scripted fake daemon: what it hands back of the
// answer, and the kind of each way it fails.

#include "transmission/torrent_add.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/spawned_server.h"

namespace transmission {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::PrintTo;

constexpr const char* kAddress = "http://127.0.0.1:1/a.torrent";

TEST(TorrentAdd, SendsTheAddressAndHandsBackWhatTheDaemonSaid) {
  const json added = {{"hashString", "ab"}, {"id", 1}, {"name", "a"}};
  FakeDaemon daemon(json::array({testsupport::SuccessStep({{"torrent-added", added}}),
                                 testsupport::SuccessStep({{"torrent-duplicate", added}}),
                                 testsupport::SuccessStep({{"torrent-added", nullptr}})}));
  Client client = daemon.client(testsupport::ShortLimit());

  util::Result<TorrentAddAnswer> first = TorrentAdd(client, kAddress);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first.value().added, added);
  EXPECT_EQ(first.value().duplicate, std::nullopt);

  util::Result<TorrentAddAnswer> second = TorrentAdd(client, kAddress);
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_EQ(second.value().added, std::nullopt);
  EXPECT_EQ(second.value().duplicate, added);

  // A null member is no torrent.
  util::Result<TorrentAddAnswer> third = TorrentAdd(client, kAddress);
  ASSERT_TRUE(third.ok()) << third.error().message();
  EXPECT_EQ(third.value().added, std::nullopt);
  EXPECT_EQ(third.value().duplicate, std::nullopt);

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["json"]["method"], "torrent-add");
  EXPECT_EQ(requests[0]["json"]["arguments"], json({{"filename", kAddress}}));
}

struct FailureCase {
  std::string name;
  json steps;
  std::string error;  // after "'torrent-add' rpc method failed: "
  bool prefix_only;   // the rest is the decoder's or libcurl's own wording
  util::ErrorKind kind;
};

class TorrentAddFailure : public testing::TestWithParam<FailureCase> {};

// The daemon's failures carry their kind through the method's words; a
// request it read and refused does not.
TEST_P(TorrentAddFailure, KeepsTheKindOfTheCall) {
  FakeDaemon daemon(GetParam().steps);
  Client client = daemon.client(testsupport::ShortLimit());
  util::Result<TorrentAddAnswer> answer = TorrentAdd(client, kAddress);
  ASSERT_FALSE(answer.ok());
  const std::string& message = answer.error().message();
  const std::string expected = "'torrent-add' rpc method failed: " + GetParam().error;
  if (GetParam().prefix_only)
    EXPECT_TRUE(message.starts_with(expected)) << message;
  else
    EXPECT_EQ(message, expected);
  EXPECT_EQ(answer.error().kind(), GetParam().kind);
  EXPECT_EQ(answer.error().trailer(), util::Trailer::kNone);
}

json Refusal(const std::string& result) {
  return {{"echo_tag", true}, {"body", {{"result", result}}}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, TorrentAddFailure,
    testing::Values(
        FailureCase{"Refused", json::array({Refusal("invalid or corrupt torrent file")}),
                    "http request ok but payload does not indicate success: invalid or corrupt "
                    "torrent file",
                    false, util::ErrorKind::kOther},
        FailureCase{"RefusedAfterANewSessionId",
                    json::array({{{"status", 409},
                                  {"headers",
                                   json::array({json::array({"X-Transmission-Session-Id", "s"})})}},
                                 Refusal("duplicate torrent")}),
                    "http request ok but payload does not indicate success: duplicate torrent",
                    false, util::ErrorKind::kOther},
        FailureCase{"Unauthorized", json::array({{{"status", 401}}}),
                    "HTTP error 401: Unauthorized", false, util::ErrorKind::kDaemon},
        FailureCase{"ServerError", json::array({{{"status", 500}}}),
                    "HTTP error 500: Internal Server Error", false, util::ErrorKind::kDaemon},
        FailureCase{"NotJson", json::array({{{"raw_body", "<html>oops</html>"}}}),
                    "can't unmarshall request answer body: ", true, util::ErrorKind::kDaemon},
        FailureCase{"WrongTag",
                    json::array({{{"echo_tag", true},
                                  {"tag_offset", 1},
                                  {"body", {{"result", "success"}}}}}),
                    "http request tag and answer payload tag do not match", false,
                    util::ErrorKind::kDaemon},
        FailureCase{"SessionIdGoingRound", json::array({{{"status", 409}}}),
                    "CSRF token invalid 2 times in a row: stopping to avoid infinite loop", false,
                    util::ErrorKind::kDaemon},
        FailureCase{"NoAnswer", json::array({{{"close_without_answer", true}}}),
                    "request error: Post \"http://127.0.0.1:", true, util::ErrorKind::kDaemon}),
    testsupport::CaseName());

}  // namespace
}  // namespace transmission
