#include "transmission/answer.h"

#include <gtest/gtest.h>

namespace transmission {
namespace {

struct Case {
  std::string body;
  std::string error;  // empty: the answer is accepted
};

class AnswerCheck : public testing::TestWithParam<Case> {};

TEST_P(AnswerCheck, AcceptsOrNamesTheFault) {
  nlohmann::json arguments;
  util::Error error = CheckAnswer(GetParam().body, 42, arguments);
  EXPECT_EQ(error ? error.message() : "", GetParam().error);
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
        Case{R"({"result":"invalid or corrupt torrent file","tag":42})",
             "http request ok but payload does not indicate success: invalid or corrupt torrent "
             "file"},
        Case{R"({"tag":42})", "http request ok but payload does not indicate success: "},
        Case{"", "can't unmarshall request answer body: [json.exception.parse_error.101] parse "
                 "error at line 1, column 1: syntax error while parsing value - unexpected end "
                 "of input; expected '[', '{', or a literal"},
        Case{"[1]", "can't unmarshall request answer body: the answer is array, not an object"},
        Case{R"({"tag":"42","result":"success"})",
             "can't unmarshall request answer body: \"tag\" is string, not an integer"},
        Case{R"({"tag":42,"result":1})",
             "can't unmarshall request answer body: \"result\" is number, not a string"}));

TEST(AnswerCheck, HandsOverTheArguments) {
  nlohmann::json arguments;
  ASSERT_FALSE(CheckAnswer(R"({"arguments":{"torrents":[]},"result":"success","tag":42})", 42,
                           arguments));
  EXPECT_EQ(arguments, nlohmann::json::parse(R"({"torrents":[]})"));
}

}  // namespace
}  // namespace transmission
