// The POST session against the scripted fake daemon: its own share of the
// exchange (header fields, the field asked for, the answer's bound, the error
// text); the RPC protocol on top is the daemon client's, tested there.

#include "http/post_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/spawned_server.h"

namespace http {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::HeaderValues;
using Values = std::vector<std::string>;

std::string AddressOf(const FakeDaemon& daemon) {
  return "http://127.0.0.1:" + std::to_string(daemon.port()) + "/rpc";
}

PostSession SessionFor(const FakeDaemon& daemon, size_t max_answer_size = kMaxBodySize) {
  PostOptions options;
  options.user_agent = "session-test";
  options.time_limit = std::chrono::milliseconds(1000);
  options.max_answer_size = max_answer_size;
  return PostSession(AddressOf(daemon), AddressOf(daemon), options, Secrets());
}

TEST(PostSession, SendsTheFieldsAndReturnsTheFieldsAskedFor) {
  FakeDaemon daemon(json::array(
      {{{"status", 409}, {"headers", json::array({json::array({"X-Token", "abc"})})}}}));
  PostSession session = SessionFor(daemon);
  ASSERT_TRUE(session.usable());
  util::Result<PostAnswer> answer = session.Post(
      "{}\n", {{"Content-Type", "application/json"}, {"X-Empty", ""}}, {"X-Missing", "x-token"});
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  // Any status is an answer; a field is found whatever its letter case, and
  // each comes in the order asked.
  EXPECT_EQ(answer.value().status, 409);
  EXPECT_EQ(answer.value().fields, (Values{"", "abc"}));

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& r = requests.front();
  const json sent = {{"method", "POST"}, {"version", "HTTP/1.1"}, {"body", "{}\n"}};
  for (const auto& [member, value] : sent.items()) EXPECT_EQ(r[member], value) << member;
  const std::vector<std::pair<std::string, Values>> fields = {
      {"Content-Type", {"application/json"}},
      {"X-Empty", {""}},  // an empty value is sent as an empty field, not dropped
      {"User-Agent", {"session-test"}},
      {"Accept-Encoding", {"gzip"}},
      {"Expect", {}},  // no 100-continue wait
  };
  for (const auto& [name, values] : fields) EXPECT_EQ(HeaderValues(r, name), values) << name;
}

TEST(PostSession, AnAbsentFieldReadsAsEmpty) {
  FakeDaemon daemon(json::array({{{"body", {{"result", "success"}}}}}));
  PostSession session = SessionFor(daemon);
  util::Result<PostAnswer> answer = session.Post("{}", {}, {"X-Token"});
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  EXPECT_EQ(answer.value().status, 200);
  EXPECT_EQ(answer.value().fields, Values{""});
  EXPECT_EQ(json::parse(answer.value().body), json({{"result", "success"}}));
}

TEST(PostSession, AnAnswerOverTheBoundIsAnErrorNamingTheAddress) {
  FakeDaemon daemon(json::array({{{"body", {{"pad", std::string(5000, 'x')}}}}}));
  PostSession session = SessionFor(daemon, 4096);
  util::Result<PostAnswer> answer = session.Post("{}", {}, {"X-Token"});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(),
            "Post \"" + AddressOf(daemon) + "\": the answer is larger than 4 KiB");
}

}  // namespace
}  // namespace http
