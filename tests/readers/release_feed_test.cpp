#include "readers/release_feed.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace readers {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kFeed = "https://feed.test/latest";
constexpr size_t kKeepAll = 1 << 20;

enum class Expect {
  kUrls,        // decoded: the address of every asset, in order
  kError,       // failed with exactly this text
  kErrorHas,    // failed with a text that holds each of these parts
  kErrorStart,  // failed with a text that begins so
};

struct Case {
  const char* name;  // what the case shows
  std::string body;
  Expect expect;
  Strings texts;
};

// Failures name the case, not its bytes.
using testsupport::PrintTo;

class ReleaseFeedDocument : public testing::TestWithParam<Case> {};

TEST_P(ReleaseFeedDocument, DecodesOrFails) {
  const Case& c = GetParam();
  auto urls = DownloadUrls(c.body, kFeed, kKeepAll);
  if (c.expect == Expect::kUrls) {
    ASSERT_TRUE(urls.ok()) << c.name << ": " << urls.error().message();
    Strings addresses;
    for (size_t i = 0; i < urls.value().kept.size(); ++i) {
      auto address = AddressOf(urls.value().kept[i], i + 1);
      ASSERT_TRUE(address.ok()) << c.name << ": " << address.error().message();
      addresses.push_back(address.value());
    }
    EXPECT_EQ(addresses, c.texts) << c.name;
    EXPECT_EQ(urls.value().texts, c.texts.size()) << c.name;
    return;
  }
  ASSERT_FALSE(urls.ok()) << c.name;
  const std::string& message = urls.error().message();
  switch (c.expect) {
    case Expect::kError:
      EXPECT_EQ(message, c.texts.at(0)) << c.name;
      break;
    case Expect::kErrorHas:
      for (const std::string& part : c.texts)
        EXPECT_NE(message.find(part), std::string::npos) << c.name << ": " << message;
      break;
    default:
      EXPECT_EQ(message.rfind(c.texts.at(0), 0), 0u) << c.name << ": " << message;
  }
}

const Strings kEnd{"unexpected end of JSON input"};
const Strings kNoAssets{"the release feed has no \"assets\" array"};
const Strings kReaderError{"[json.exception.parse_error"};
constexpr Expect kUrls = Expect::kUrls;
constexpr Expect kError = Expect::kError;
constexpr Expect kErrorHas = Expect::kErrorHas;
constexpr Expect kErrorStart = Expect::kErrorStart;

INSTANTIATE_TEST_SUITE_P(
    ReleaseFeed, ReleaseFeedDocument,
    testing::Values(
        Case{"two assets in order",
             R"({"tag_name":"24.05","assets":[
                  {"name":"b.torrent","browser_download_url":"https://h/b.torrent","size":1},
                  {"browser_download_url":"https://h/a.torrent"}]})",
             kUrls,
             {"https://h/b.torrent", "https://h/a.torrent"}},
        Case{"every asset is offered, not only torrents",
             R"({"assets":[{"browser_download_url":"https://h/x.iso.sha256"}]})",
             kUrls,
             {"https://h/x.iso.sha256"}},
        Case{"no assets", R"({"assets":[]})", kUrls, {}},
        Case{"escapes decoded",
             R"({"assets":[{"browser_download_url":"https:\/\/h\/a?x=1\u0026y=\"2\"\u00e9"}]})",
             kUrls,
             {"https://h/a?x=1&y=\"2\"\u00e9"}},
        Case{"member names are exact",
             R"({"Assets":[],"assets":[{"Browser_Download_URL":"x","browser_download_url":"y"}]})",
             kUrls,
             {"y"}},
        Case{"assets deeper down do not count",
             R"({"release":{"assets":[{"browser_download_url":"x"}]},"assets":[]})",
             kUrls,
             {}},
        Case{"a byte-order mark is skipped", "\xEF\xBB\xBF{\"assets\":[]}", kUrls, {}},
        Case{"truncated", R"({"assets":[)", kError, kEnd},
        Case{"truncated inside a string", R"({"assets":[{"browser_download_url":"htt)", kError,
             kEnd},
        Case{"truncated inside a literal", R"({"assets":[tru)", kError, kEnd},
        Case{"empty body", "", kError, kEnd},
        // Whitespace alone is a document that stops before its value.
        Case{"whitespace only", " \n\t", kError, kEnd},
        Case{"top-level array", "[]", kErrorHas, {"array", "object"}},
        Case{"top-level string", R"("assets")", kErrorHas, {"string", "object"}},
        Case{"top-level number", "42", kErrorHas, {"number", "object"}},
        Case{"top-level boolean", "true", kErrorHas, {"boolean", "object"}},
        Case{"top-level null is an empty object", "null", kError, kNoAssets},
        Case{"assets missing", R"({"name":"x"})", kError, kNoAssets},
        Case{"assets an object", R"({"assets":{"browser_download_url":"x"}})", kError, kNoAssets},
        Case{"assets null", R"({"assets":null})", kError, kNoAssets},
        Case{"assets a string", R"({"assets":"x"})", kError, kNoAssets},
        Case{"an element not an object",
             R"({"assets":[{"browser_download_url":"x"},5]})",
             kErrorHas,
             {"asset 2", "not an object"}},
        Case{"a null element", R"({"assets":[null]})", kErrorHas, {"asset 1", "not an object"}},
        // Read one asset at a time, the feed still counts as decoded whole:
        // of a member given twice the last counts, with its faults.
        Case{"the last assets count",
             R"({"assets":[5],"assets":[{"browser_download_url":"y","browser_download_url":"z"}]})",
             kUrls,
             {"z"}},
        Case{"the last assets count with their faults",
             R"({"assets":[{"browser_download_url":"x"}],"assets":[{},[]]})",
             kErrorHas,
             {"asset 2", "not an object"}},
        Case{"an element not an object after an unusable address",
             R"({"assets":[{"browser_download_url":1},{"browser_download_url":"x"},5]})",
             kErrorHas,
             {"asset 3", "not an object"}},
        Case{"invalid JSON in the middle", R"({"assets": x, "more": 1})", kErrorStart,
             kReaderError},
        Case{"text after the document", R"({"assets":[]} x)", kErrorStart, kReaderError},
        Case{"a second document", R"({"assets":[]}{})", kErrorStart, kReaderError},
        Case{"a trailing comma", R"({"assets":[],})", kErrorStart, kReaderError},
        // Found by fuzzing: a number too large for a double once ended the run
        // with an uncaught exception.
        Case{"a number out of range",
             R"({"assets":[],"size":7e333})",
             kErrorHas,
             {"[json.exception.out_of_range.406]", "7e333"}},
        // Nested past the limit anywhere: the copy of such a value once
        // recursed once per level and overflowed the stack.
        Case{"nested 100,000 deep",
             R"({"assets":[{"browser_download_url":)" + std::string(100000, '[') +
                 std::string(100000, ']') + "}]}",
             kError,
             {"Get \"https://feed.test/latest\": the JSON document nests deeper than 64 levels"}},
        // A truncated document too deep for the limit fails on its depth.
        Case{"nested deep and truncated",
             R"({"assets":)" + std::string(100000, '['),
             kError,
             {"Get \"https://feed.test/latest\": the JSON document nests deeper than 64 levels"}}));

// An address nested within the limit is read, and handed over as its kind
// alone, still of the wrong type: the run ends at its turn.
TEST(ReleaseFeedDepth, AnAddressWithinTheLimitIsKeptAsItsKind) {
  const std::string nested = std::string(60, '[') + "\"x\"" + std::string(60, ']');
  auto urls =
      DownloadUrls(R"({"assets":[{"browser_download_url":)" + nested + "}]}", kFeed, kKeepAll);
  ASSERT_TRUE(urls.ok()) << urls.error().message();
  ASSERT_EQ(urls.value().kept.size(), 1u);
  EXPECT_EQ(urls.value().kept[0], nlohmann::json::array());  // its kind, nothing it holds
  EXPECT_EQ(urls.value().texts, 0u);
  EXPECT_FALSE(AddressOf(urls.value().kept[0], 1).ok());
}

// The second asset has no usable address: the first is still sent, so the
// feed decodes and the fault shows only at the second one's turn. The third
// is never sent, and so not kept.
class ReleaseFeedSecondAsset : public testing::TestWithParam<const char*> {};

TEST_P(ReleaseFeedSecondAsset, FailsAtItsTurn) {
  const std::string body = std::string(R"({"assets":[{"browser_download_url":"https://h/1"},)") +
                           GetParam() + R"(,{"browser_download_url":"https://h/3"}]})";
  auto urls = DownloadUrls(body, kFeed, kKeepAll);
  ASSERT_TRUE(urls.ok()) << urls.error().message();
  ASSERT_EQ(urls.value().kept.size(), 2u);
  EXPECT_EQ(urls.value().texts, 1u);

  auto first = AddressOf(urls.value().kept[0], 1);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first.value(), "https://h/1");

  auto second = AddressOf(urls.value().kept[1], 2);
  ASSERT_FALSE(second.ok()) << "gave " << second.value();
  EXPECT_NE(second.error().message().find("asset 2"), std::string::npos)
      << second.error().message();
}

INSTANTIATE_TEST_SUITE_P(ReleaseFeed, ReleaseFeedSecondAsset,
                         testing::Values(R"({"name":"no url"})", R"({"browser_download_url":null})",
                                         R"({"browser_download_url":7})",
                                         R"({"browser_download_url":true})",
                                         R"({"browser_download_url":["https://h/2"]})",
                                         R"({"browser_download_url":{"href":"https://h/2"}})",
                                         R"({"Browser_download_url":"https://h/2"})"));

TEST(ReleaseFeedAddress, IsTheStringAsDecoded) {
  auto address = AddressOf(nlohmann::json("magnet:?xt=urn:btih:ab c"), 1);
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(address.value(), "magnet:?xt=urn:btih:ab c");
  auto empty = AddressOf(nlohmann::json(""), 4);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), "");
  EXPECT_FALSE(AddressOf(std::nullopt, 1).ok());
}

// The tag names the feed's release; a feed without a string tag names none,
// and one that is no feed fails as it does for its assets.
TEST(ReleaseFeedTag, IsTheTagNameString) {
  struct {
    const char* body;
    std::optional<std::string> tag;
  } const cases[] = {
      {R"({"tag_name":"24.05.1234","assets":[]})", "24.05.1234"},
      {R"({"tag_name":"","assets":[]})", ""},
      {R"({"assets":[]})", std::nullopt},
      {R"({"tag_name":24.05})", std::nullopt},
      {R"({"tag_name":["24.05"]})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto tag = ReleaseTag(c.body, kFeed);
    ASSERT_TRUE(tag.ok()) << c.body;
    EXPECT_EQ(tag.value(), c.tag) << c.body;
  }
  auto array = ReleaseTag(R"(["24.05"])", kFeed);
  ASSERT_FALSE(array.ok());
  EXPECT_EQ(array.error().message(),
            "cannot decode a JSON array as the release feed, which is an object");
  auto deep = ReleaseTag(std::string(100, '[') + std::string(100, ']'), kFeed);
  ASSERT_FALSE(deep.ok());
  EXPECT_TRUE(deep.error().message().starts_with("Get \"https://feed.test/latest\": "))
      << deep.error().message();
}

// Past `keep`, addresses are counted and not kept, up to the first asset
// that gives none: a feed of a million assets costs what `keep` of them do.
TEST(ReleaseFeedBound, CountsWhatItDoesNotKeep) {
  struct Bounded {
    const char* name;
    std::string assets;
    size_t kept, texts;
  };
  const std::string one = R"({"browser_download_url":"https://h/t"},)";
  std::string many;
  for (int i = 0; i < 1000; ++i) many += one;
  const Bounded cases[] = {
      {"within the bound", one + one, 2, 2},
      {"past it", many, 3, 1000},
      {"past it, then no text", many + R"({"name":"x"},)" + one, 3, 1000},
      {"no text within it", one + R"({"browser_download_url":null},)" + many, 2, 1},
  };
  for (const Bounded& c : cases) {
    std::string assets = c.assets;
    assets.pop_back();  // its last comma
    auto urls = DownloadUrls(R"({"assets":[)" + assets + "]}", kFeed, 3);
    ASSERT_TRUE(urls.ok()) << c.name << ": " << urls.error().message();
    EXPECT_EQ(urls.value().kept.size(), c.kept) << c.name;
    EXPECT_EQ(urls.value().texts, c.texts) << c.name;
  }
}

}  // namespace
}  // namespace readers
