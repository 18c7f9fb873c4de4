#include "transmission/answer.h"

#include <gtest/gtest.h>

namespace transmission {
namespace {

struct Case {
  std::string body;
  std::string error;  // empty: the answer is accepted
  // Every fault but a refusal (a result other than "success") is the
  // daemon's.
  util::ErrorKind kind = util::ErrorKind::kDaemon;
};

// A well-formed answer whose result refuses the request.
Case Refused(std::string body, std::string error) {
  return Case{std::move(body), std::move(error), util::ErrorKind::kOther};
}

class AnswerCheck : public testing::TestWithParam<Case> {};

TEST_P(AnswerCheck, AcceptsOrNamesTheFault) {
  util::Result<nlohmann::json> checked = CheckAnswer(GetParam().body, 42);
  EXPECT_EQ(checked.ok() ? "" : checked.error().message(), GetParam().error);
  if (!checked.ok()) {
    EXPECT_EQ(checked.error().kind(), GetParam().kind);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerCheck,
    testing::Values(
        Case{R"({"result":"success","tag":42})", ""},
        Case{R"({"result":"success","tag":42,"arguments":{"x":1},"other":[]})", ""},
        Case{R"({"result":"success"})", "http answer does not have a tag within it's payload"},
        Case{"null", "http answer does not have a tag within it's payload"},
        Case{R"({"result":"success","tag":43})",
             "http request tag and answer payload tag do not match"},
        // The tag is tested before the result.
        Case{R"({"result":"duplicate torrent","tag":41})",
             "http request tag and answer payload tag do not match"},
        Refused(R"({"result":"invalid or corrupt torrent file","tag":42})",
                "http request ok but payload does not indicate success: invalid or corrupt "
                "torrent file"),
        Refused(R"({"tag":42})", "http request ok but payload does not indicate success: "),
        Case{"",
             "can't unmarshall request answer body: [json.exception.parse_error.101] parse "
             "error at line 1, column 1: syntax error while parsing value - unexpected end "
             "of input; expected '[', '{', or a literal"},
        Case{"[1]", "can't unmarshall request answer body: the answer is array, not an object"},
        Case{R"({"tag":"42","result":"success"})",
             "can't unmarshall request answer body: \"tag\" is string, not an integer"},
        Case{R"({"tag":42,"result":1})",
             "can't unmarshall request answer body: \"result\" is number, not a string"},
        // The daemon's text is outside text: nothing in it reaches a terminal
        // or the log raw.
        Refused("{\"tag\":42,\"result\":\"bad \\u001b[31mred\\u001b]0;title\\u0007\\n"
                "2099/01/01 00:00:00 forged \u202e\\u00e9\"}",
                "http request ok but payload does not indicate success: bad \\x1b[31mred"
                "\\x1b]0;title\\a\\n2099/01/01 00:00:00 forged \\u202e\u00e9"),
        // Only the answer's own members count, wherever the names recur.
        Case{R"({"result":"success","other":{"tag":42}})",
             "http answer does not have a tag within it's payload"},
        Case{R"({"result":"success","arguments":{"tag":42}})",
             "http answer does not have a tag within it's payload"},
        Case{R"([{"result":"success","tag":42}])",
             "can't unmarshall request answer body: the answer is array, not an object"},
        Case{R"({"tag":{"tag":42},"result":"success"})",
             "can't unmarshall request answer body: \"tag\" is object, not an integer"},
        Case{R"({"tag":42,"result":["success"]})",
             "can't unmarshall request answer body: \"result\" is array, not a string"},
        // Of a member given twice the last counts.
        Case{R"({"tag":41,"result":"busy","tag":42,"result":"success"})", ""},
        Case{R"({"tag":42,"result":"success","tag":41})",
             "http request tag and answer payload tag do not match"},
        // A fault anywhere in the text comes before the checks of its members.
        Case{R"({"tag":41,"result":"busy","x":tru})",
             "can't unmarshall request answer body: [json.exception.parse_error.101] parse "
             "error at line 1, column 34: syntax error while parsing value - invalid literal; "
             "last read: '\"x\":tru}'"},
        // Nested past the limit: a copy of the arguments would recurse once
        // per level and overflow the stack.
        Case{R"({"tag":42,"result":"success","arguments":)" + std::string(1000000, '[') +
                 std::string(1000000, ']') + "}",
             "can't unmarshall request answer body: the JSON document nests deeper than 64 "
             "levels"}));

TEST(AnswerCheck, HandsOverTheArguments) {
  util::Result<nlohmann::json> arguments =
      CheckAnswer(R"({"arguments":{"torrents":[]},"result":"success","tag":42})", 42);
  ASSERT_TRUE(arguments.ok()) << arguments.error().message();
  EXPECT_EQ(arguments.value(), nlohmann::json::parse(R"({"torrents":[]})"));
}

// Whatever their place among the members, the arguments are handed over
// whole; of arguments given twice the last, and a scalar as it is.
TEST(AnswerCheck, HandsOverTheArgumentsWherever) {
  for (const auto& [body, expected] : std::vector<std::pair<std::string, std::string>>{
           {R"({"arguments":{"a":[1,{"b":2}]},"tag":42,"result":"success"})",
            R"({"a":[1,{"b":2}]})"},
           {R"({"tag":42,"arguments":[1],"result":"success","arguments":{"c":3}})", R"({"c":3})"},
           {R"({"tag":42,"result":"success","arguments":"text"})", R"("text")"},
           {R"({"tag":42,"result":"success","arguments":null})", "null"},
           {R"({"tag":42,"result":"success"})", "null"}}) {
    const util::Result<nlohmann::json> arguments = CheckAnswer(body, 42);
    ASSERT_TRUE(arguments.ok()) << body << ": " << arguments.error().message();
    EXPECT_EQ(arguments.value(), nlohmann::json::parse(expected)) << body;
  }
}

TEST(AnswerCheck, HandsOverArgumentsNestedToTheLimit) {
  // The answer object is one level; its arguments may take the other 63.
  const std::string nested = std::string(63, '[') + std::string(63, ']');
  const util::Result<nlohmann::json> arguments =
      CheckAnswer(R"({"tag":42,"result":"success","arguments":)" + nested + "}", 42);
  ASSERT_TRUE(arguments.ok()) << arguments.error().message();
  EXPECT_EQ(arguments.value(), nlohmann::json::parse(nested));
}

// Any status but 200 is the daemon's failure, whatever the body; a 200 is
// read as CheckAnswer reads it.
TEST(ResponseCheck, NamesTheStatusOrReadsTheBody) {
  const std::string refusal = R"({"tag":42,"result":"duplicate torrent"})";
  const util::Result<nlohmann::json> unauthorized = CheckResponse(401, refusal, 42);
  ASSERT_FALSE(unauthorized.ok());
  EXPECT_EQ(unauthorized.error().message(), "HTTP error 401: Unauthorized");
  EXPECT_EQ(unauthorized.error().kind(), util::ErrorKind::kDaemon);

  const util::Result<nlohmann::json> refused = CheckResponse(200, refusal, 42);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "http request ok but payload does not indicate success: duplicate torrent");
  EXPECT_EQ(refused.error().kind(), util::ErrorKind::kOther);

  const util::Result<nlohmann::json> taken =
      CheckResponse(200, R"({"tag":42,"result":"success","arguments":{"a":1}})", 42);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  EXPECT_EQ(taken.value(), nlohmann::json::parse(R"({"a":1})"));
}

}  // namespace
}  // namespace transmission
