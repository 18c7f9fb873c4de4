#include "transmission/envelope.h"

#include <gtest/gtest.h>

namespace transmission {
namespace {

std::string Encode(const std::string& method, const nlohmann::ordered_json& args, int64_t tag) {
  util::Result<std::string> text = EncodeEnvelope(method, args, tag);
  EXPECT_TRUE(text.ok());
  return text.ok() ? text.value() : "";
}

TEST(Envelope, MembersInOrderCompactWithNewline) {
  EXPECT_EQ(Encode("torrent-add", {{"filename", "https://h/x.torrent"}}, 7),
            "{\"method\":\"torrent-add\",\"arguments\":{\"filename\":\"https://h/x.torrent\"},"
            "\"tag\":7}\n");
}

TEST(Envelope, ArgumentMembersKeepTheirOrder) {
  nlohmann::ordered_json args = {{"ids", nlohmann::ordered_json::array()},
                                 {"delete-local-data", true}};
  EXPECT_EQ(Encode("torrent-remove", args, 1),
            "{\"method\":\"torrent-remove\",\"arguments\":{\"ids\":[],\"delete-local-data\":true},"
            "\"tag\":1}\n");
}

TEST(Envelope, LeavesOutNullArgumentsAndZeroTag) {
  EXPECT_EQ(Encode("session-get", nullptr, 0), "{\"method\":\"session-get\"}\n");
}

TEST(Envelope, LargeTagsAreExact) {
  EXPECT_EQ(Encode("m", nullptr, INT64_MAX), "{\"method\":\"m\",\"tag\":9223372036854775807}\n");
}

TEST(Envelope, EscapesHtmlCharactersInsideStrings) {
  const std::string magnet = "magnet:?xt=urn:btih:ab&dn=<x>";
  const std::string text = Encode("torrent-add", {{"filename", magnet}}, 3);
  EXPECT_EQ(text,
            "{\"method\":\"torrent-add\",\"arguments\":{\"filename\":"
            "\"magnet:?xt=urn:btih:ab\\u0026dn=\\u003cx\\u003e\"},\"tag\":3}\n");
  // Any JSON reader reads back the same address.
  EXPECT_EQ(nlohmann::json::parse(text)["arguments"]["filename"], magnet);
}

TEST(Envelope, InvalidUtf8BecomesReplacementCharacter) {
  const std::string text = Encode("torrent-add",
                                  {{"filename",
                                    "a\xff"
                                    "b"}},
                                  3);
  EXPECT_EQ(nlohmann::json::parse(text)["arguments"]["filename"],
            "a\xef\xbf\xbd"
            "b");
}

}  // namespace
}  // namespace transmission
