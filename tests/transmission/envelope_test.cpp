/*
 * Pins the exact bytes of the two request encodings, the legacy envelope with arguments and tag
 * and the JSON-RPC one with params and id. Two helpers unwrap the encoders' results so that tests
 * can compare whole lines, newline included. Where the literal text matters less than its meaning,
 * the output is parsed again and the value compared.
 */
#include "transmission/envelope.h"

#include <gtest/gtest.h>

namespace transmission {
namespace {

// On an error this records a non-fatal failure and returns an empty string, so value() is read
// only from a result that holds one.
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
  // Sorted keys would put "delete-local-data" before "ids", so this order shows that insertion
  // order survives.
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
  // INT64_MAX is above 2^53, so a tag that passed through a double would come out rounded.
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
  // The literal is split because a hex escape takes in every hex digit after it: "\xffb" would be
  // one escape, not the byte ff followed by b.
  const std::string text = Encode("torrent-add",
                                  {{"filename",
                                    "a\xff"
                                    "b"}},
                                  3);
  EXPECT_EQ(nlohmann::json::parse(text)["arguments"]["filename"],
            "a\xef\xbf\xbd"
            "b");
}

std::string EncodeJsonRpc(const std::string& method, const nlohmann::ordered_json& args,
                          int64_t id) {
  util::Result<std::string> text = EncodeJsonRpcEnvelope(method, args, id);
  EXPECT_TRUE(text.ok()) << text.error().message();
  return text.ok() ? text.value() : "";
}

TEST(JsonRpcEnvelope, MembersInOrderInSnakeCaseCompactWithNewline) {
  EXPECT_EQ(
      EncodeJsonRpc(
          "torrent-remove",
          {{"ids", {"0123456789abcdef0123456789abcdef01234567"}}, {"delete-local-data", true}}, 7),
      R"({"jsonrpc":"2.0","method":"torrent_remove","params":)"
      R"({"ids":["0123456789abcdef0123456789abcdef01234567"],"delete_local_data":true},)"
      R"("id":7})"
      "\n");
  // Entries of "fields" are themselves names and get translated, hashString to hash_string, while
  // the hash under "ids" above passes unchanged.
  EXPECT_EQ(EncodeJsonRpc("torrent-get", {{"fields", {"id", "name", "hashString"}}}, 1),
            R"({"jsonrpc":"2.0","method":"torrent_get","params":)"
            R"({"fields":["id","name","hash_string"]},"id":1})"
            "\n");
}

TEST(JsonRpcEnvelope, AlwaysHasAnIdAndLeavesOutNullParams) {
  // Without an id the request would be a notification, answered by nothing.
  EXPECT_EQ(EncodeJsonRpc("session-get", nullptr, 0),
            "{\"jsonrpc\":\"2.0\",\"method\":\"session_get\",\"id\":0}\n");
  // Zero is kept as an id here, unlike the legacy tag, and the largest id must stay exact too.
  EXPECT_EQ(EncodeJsonRpc("session-get", nullptr, INT64_MAX),
            "{\"jsonrpc\":\"2.0\",\"method\":\"session_get\",\"id\":9223372036854775807}\n");
}

TEST(JsonRpcEnvelope, EscapesAsTheLegacyEnvelopeDoes) {
  const std::string text =
      EncodeJsonRpc("torrent-add", {{"filename", "magnet:?xt=urn:btih:ab&dn=<x>\xff"}}, 3);
  EXPECT_EQ(text,
            "{\"jsonrpc\":\"2.0\",\"method\":\"torrent_add\",\"params\":{\"filename\":"
            "\"magnet:?xt=urn:btih:ab\\u0026dn=\\u003cx\\u003e\xef\xbf\xbd\"},\"id\":3}\n");
}

TEST(JsonRpcEnvelope, ANameOutsideTheTableIsNotSent) {
  // The first case fails on the method; the second has a known method and fails on a field it asks
  // for.
  for (const auto& [method, args, error] :
       std::vector<std::tuple<std::string, nlohmann::ordered_json, std::string>>{
           {"torrent-verify", nullptr, "no JSON-RPC name for \"torrent-verify\""},
           {"torrent-get", {{"fields", {"eta"}}}, "no JSON-RPC name for \"eta\""}}) {
    util::Result<std::string> text = EncodeJsonRpcEnvelope(method, args, 1);
    // ASSERT leaves the test at once, so error() is not read from a successful result.
    ASSERT_FALSE(text.ok()) << method;
    EXPECT_EQ(text.error().message(), error);
  }
}

}  // namespace
}  // namespace transmission
