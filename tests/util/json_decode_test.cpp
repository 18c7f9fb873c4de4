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

// The value built from the events is the parser's own, duplicate keys,
// number kinds and escapes included.
TEST(JsonDecode, BuildsTheParsersValue) {
  for (const char* text :
       {"null", "true", "-5", "18446744073709551615", "1.5e3", "12.0", R"("a\u00e9\n")", "[]", "{}",
        R"({"b":1,"a":[1,[2,{"c":null}],{}],"b":2})", R"([{"k":"v"},[[]],"x",false])",
        "\xef\xbb\xbf[1]"}) {
    nlohmann::json value;
    const std::optional<JsonError> failed = DecodeJson(text, value);
    ASSERT_FALSE(failed) << text << ": " << failed->message;
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(value, parsed) << text;
    EXPECT_EQ(value.dump(), parsed.dump()) << text;  // the same kinds of number too
  }
}

// Writes down each event.
struct Recorder final : JsonHandler {
  std::string events;
  void Value(nlohmann::json&& value) override {
    events += (value.is_object() ? "{" : value.is_array() ? "[" : value.dump()) + " ";
  }
  void Key(std::string& name) override { events += name + ": "; }
  void Close() override { events += "; "; }
};

// The events come as they are read, up to a fault.
TEST(JsonDecode, ReadJsonHandsOnEachEvent) {
  Recorder whole;
  EXPECT_FALSE(ReadJson(R"({"a":[1,-2,"x",null],"b":{"c":1.50}})", whole));
  EXPECT_EQ(whole.events, "{ a: [ 1 -2 \"x\" null ; b: { c: 1.5 ; ; ");

  Recorder cut;
  const std::optional<JsonError> failed = ReadJson("[1,2,", cut);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->ended_early);
  EXPECT_EQ(cut.events, "[ 1 2 ");

  Recorder deep;
  ASSERT_TRUE(ReadJson("[[[1]]]", deep, 2));
  EXPECT_EQ(deep.events, "[ [ ");
}

// What a builder keeps of a document, by its paths: the values they end at
// as their kind, those on the way with what lies on them, nothing else.
TEST(JsonBuilder, KeepsWhatItsPathsName) {
  const struct {
    const char* name;
    JsonPaths kept;
    const char* document;
    const char* value;
  } cases[] = {
      {"the whole", JsonPaths::Whole(), R"({"a":[1,{"b":2}],"c":null})",
       R"({"a":[1,{"b":2}],"c":null})"},
      {"the kind alone", JsonPaths(), R"({"a":[1,{"b":2}],"c":null})", "{}"},
      {"a scalar alone", JsonPaths(), "7", "7"},
      {"a member", {"c"}, R"({"a":[1,{"b":2}],"c":"x"})", R"({"c":"x"})"},
      {"an end as its kind", {"a", "c"}, R"({"a":[1,{"b":2}],"c":{"d":1}})", R"({"a":[],"c":{}})"},
      {"a path through an object", {"c/d"}, R"({"c":{"d":[5],"e":6},"d":7})", R"({"c":{"d":[]}})"},
      {"a path through elements",
       {"a/*/b"},
       R"({"a":[1,{"b":2,"x":3},[4]]})",
       R"({"a":[1,{"b":2},[]]})"},
      {"a member named * is no element", {"a/*"}, R"({"a":{"*":1}})", R"({"a":{}})"},
      {"a path of a member that is no object", {"a/b"}, R"({"a":"b"})", R"({"a":"b"})"},
      {"of a key given twice the last", {"a"}, R"({"a":[1],"b":2,"a":3})", R"({"a":3})"},
      {"nothing of another document", {"a"}, R"([{"a":1}])", "[]"},
  };
  for (const auto& c : cases) {
    JsonBuilder builder(c.kept);
    ASSERT_FALSE(ReadJson(c.document, builder)) << c.name;
    EXPECT_EQ(builder.value(), nlohmann::json::parse(c.value)) << c.name;
  }
}

// Writes down the elements it is handed, each as its text, a "|" where an
// array begins.
struct ElementRecorder final : JsonElementReader {
  std::string elements;
  void Begin() override { elements += "|"; }
  void Element(nlohmann::json& element) override { elements += element.dump() + " "; }
};

// The elements of an array go one at a time to the reader, as the paths
// keep them, and are not kept after: the array stays empty.
TEST(JsonBuilder, HandsElementsOnOneAtATime) {
  ElementRecorder reader;
  JsonBuilder builder({"a/*/b", "c"}, &reader);
  ASSERT_FALSE(
      ReadJson(R"({"a":[{"b":1,"x":[{}]},7,[8],{}],"c":3,"d":[1],"a":[],"a":[{"b":2}]})", builder));
  EXPECT_EQ(reader.elements, R"(|{"b":1} 7 [] {} ||{"b":2} )");
  EXPECT_EQ(builder.value(), nlohmann::json::parse(R"({"a":[],"c":3})"));
}

}  // namespace
}  // namespace util
