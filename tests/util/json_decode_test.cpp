#include "util/json_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "util/text_escape.h"

namespace util {
namespace {

std::string Arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string Objects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(JsonDecode, NestingIsCountedUpToTheLimit) {
  for (const auto& nested : {&Arrays, &Objects}) {
    nlohmann::json value;
    EXPECT_FALSE(DecodeJson(nested(kMaxJsonDepth), value));
    EXPECT_EQ(value, nlohmann::json::parse(nested(kMaxJsonDepth)));
    const std::optional<JsonError> failed = DecodeJson(nested(kMaxJsonDepth + 1), value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "the JSON document nests deeper than 64 levels");
    EXPECT_FALSE(failed->ended_early);
    EXPECT_TRUE(failed->too_deep);
  }
  // Siblings do not add up: only what is open at once counts.
  nlohmann::json value;
  EXPECT_FALSE(
      DecodeJson("[" + Arrays(kMaxJsonDepth - 1) + "," + Arrays(kMaxJsonDepth - 1) + "]", value));
}

TEST(JsonDecode, TheLimitIsAParameter) {
  nlohmann::json value;
  EXPECT_FALSE(DecodeJson(R"({"a":[1]})", value, 2));
  const std::optional<JsonError> failed = DecodeJson(R"({"a":[[1]]})", value, 2);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "the JSON document nests deeper than 2 levels");
}

TEST(JsonDecode, AMillionLevelsFailWithoutCrashing) {
  nlohmann::json value;
  const std::optional<JsonError> failed = DecodeJson(Arrays(1000000), value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "the JSON document nests deeper than 64 levels");
}

// Ordinary bad JSON keeps the parser's own message, word for word, but for
// the bytes it quotes from the text, which are outside input: none is shown
// raw ("\xff", not the byte).
class JsonDecodeBadText : public testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(JsonDecodeBadText, GivesTheParsersMessage) {
  const std::string text = GetParam().first;
  std::string expected;
  try {
    const nlohmann::json parsed = nlohmann::json::parse(text);
    (void)parsed;
    FAIL() << "parses: " << text;
  } catch (const nlohmann::json::exception& e) {
    expected = Printable(e.what());
  }
  nlohmann::json value;
  const std::optional<JsonError> failed = DecodeJson(text, value);
  ASSERT_TRUE(failed) << text;
  EXPECT_EQ(failed->message, expected);
  EXPECT_EQ(failed->ended_early, GetParam().second) << text;
  EXPECT_FALSE(failed->too_deep) << text;
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonDecodeBadText,
                         testing::Values(std::pair{"", true}, std::pair{"{\"a\":", true},
                                         std::pair{"{\"a\":\"x", true}, std::pair{"[tru", true},
                                         std::pair{"{} x", false}, std::pair{"{}{}", false},
                                         std::pair{"01", false}, std::pair{"\"\x01\"", false},
                                         std::pair{"[\"\xff\"]", false},
                                         std::pair{"[7e333]", false}));

}  // namespace
}  // namespace util
