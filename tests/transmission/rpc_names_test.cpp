// The names callers use and their JSON-RPC spelling: the params of a
// request, and the keys of an answer's result read back.

#include "transmission/rpc_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialects.h"

namespace transmission {
namespace {

using nlohmann::ordered_json;

// Every name the code sends or reads. Spelt here by Transmission's rule, so
// a slip in the client's table shows.
const std::vector<std::string> kCallersNames = {"session-get",
                                                "torrent-add",
                                                "torrent-get",
                                                "torrent-remove",
                                                "torrent-set",
                                                "delete-local-data",
                                                "fields",
                                                "filename",
                                                "format",
                                                "ids",
                                                "labels",
                                                "paused",
                                                "addedDate",
                                                "downloadDir",
                                                "error",
                                                "errorString",
                                                "hashString",
                                                "id",
                                                "isStalled",
                                                "leftUntilDone",
                                                "name",
                                                "peersConnected",
                                                "percentDone",
                                                "rateUpload",
                                                "sizeWhenDone",
                                                "status",
                                                "uploadedEver",
                                                "torrent-added",
                                                "torrent-duplicate",
                                                "torrents"};

TEST(JsonRpcName, SpellsEveryNameOfTheCallersInSnakeCase) {
  for (const std::string& legacy : kCallersNames) {
    const util::Result<std::string_view> name = JsonRpcName(legacy);
    ASSERT_TRUE(name.ok()) << legacy << ": " << name.error().message();
    EXPECT_EQ(name.value(), testsupport::SnakeCase(legacy)) << legacy;
  }
}

TEST(JsonRpcName, ANameOutsideTheTableIsAnError) {
  for (const char* unknown : {"torrent_get", "hash_string", "peer-limit", "", "Name"}) {
    const util::Result<std::string_view> name = JsonRpcName(unknown);
    ASSERT_FALSE(name.ok()) << unknown;
    EXPECT_EQ(name.error().message(), "no JSON-RPC name for \"" + std::string(unknown) + "\"");
  }
}

TEST(JsonRpcParams, NamesTheArgumentsAndTheAskedFieldsAndKeepsTheValues) {
  const ordered_json arguments = {{"ids", {"0123456789abcdef0123456789abcdef01234567", 7}},
                                  {"delete-local-data", true},
                                  {"fields", {"id", "hashString", "percentDone"}},
                                  {"filename", "https://h/hashString.torrent"},
                                  {"labels", {"isoferry", "torrent-get"}}};
  const util::Result<ordered_json> params = JsonRpcParams(arguments);
  ASSERT_TRUE(params.ok()) << params.error().message();
  // Names only: values, texts of labels and addresses included, stay; the
  // order stays too.
  EXPECT_EQ(params.value().dump(),
            R"({"ids":["0123456789abcdef0123456789abcdef01234567",7],"delete_local_data":true,)"
            R"("fields":["id","hash_string","percent_done"],)"
            R"("filename":"https://h/hashString.torrent","labels":["isoferry","torrent-get"]})");
}

TEST(JsonRpcParams, NoArgumentsStayNone) {
  const util::Result<ordered_json> params = JsonRpcParams(nullptr);
  ASSERT_TRUE(params.ok());
  EXPECT_TRUE(params.value().is_null());
}

TEST(JsonRpcParams, AnUnknownArgumentOrFieldIsAnError) {
  const std::vector<std::pair<ordered_json, std::string>> cases = {
      {{{"peer-limit", 5}}, "no JSON-RPC name for \"peer-limit\""},
      {{{"fields", {"name", "eta"}}}, "no JSON-RPC name for \"eta\""},
      {{{"fields", {"name", 3}}}, "no JSON-RPC name for \"3\""},
  };
  for (const auto& [arguments, error] : cases) {
    const util::Result<ordered_json> params = JsonRpcParams(arguments);
    ASSERT_FALSE(params.ok()) << arguments.dump();
    EXPECT_EQ(params.error().message(), error);
  }
}

// The events of a JSON-RPC result, read through LegacyKeys into a value.
nlohmann::json ReadBack(const std::string& result) {
  util::JsonBuilder value;
  LegacyKeys keys;
  keys.Into(value);
  EXPECT_EQ(util::ReadJson(result, keys), std::nullopt) << result;
  return std::move(value.value());
}

TEST(LegacyKeys, ReadsTheResultInTheCallersNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"torrent_added":{"hash_string":"h","id":1,"name":"n"}})",
       R"({"torrent-added":{"hashString":"h","id":1,"name":"n"}})"},
      {R"({"torrents":[{"percent_done":0.5,"size_when_done":9},{"error_string":"x"}]})",
       R"({"torrents":[{"percentDone":0.5,"sizeWhenDone":9},{"errorString":"x"}]})"},
      // Values are no keys: a name among them stays as it is.
      {R"({"name":"hash_string","labels":["torrent_added"]})",
       R"({"name":"hash_string","labels":["torrent_added"]})"},
      // Keys the table does not know pass as they are.
      {R"({"torrent_duplicate":{"magnet_link":"m","Other":[1]}})",
       R"({"torrent-duplicate":{"magnet_link":"m","Other":[1]}})"},
      // A legacy spelling names nothing in JSON-RPC: it is read past with
      // all its value, wherever it stands, and a real one is kept.
      {R"({"torrent-added":{"name":"legacy"},"torrent_added":{"name":"n"}})",
       R"({"torrent-added":{"name":"n"}})"},
      {R"({"torrents":[{"hashString":{"a":[1,{"hash_string":2}]},"name":"n","hash_string":"h"}]})",
       R"({"torrents":[{"name":"n","hashString":"h"}]})"},
      {R"({"hash_string":"h","hashString":"legacy"})", R"({"hashString":"h"})"},
      {R"([{"percentDone":[[]]},{"percent_done":1}])", R"([{},{"percentDone":1}])"},
      {R"("text")", R"("text")"},
  };
  for (const auto& [result, expected] : cases)
    EXPECT_EQ(ReadBack(result), nlohmann::json::parse(expected)) << result;
}

TEST(LegacyKeys, BeginsAfreshForEachValue) {
  util::JsonBuilder first;
  util::JsonBuilder second;
  LegacyKeys keys;
  keys.Into(first);
  // Cut off inside a value it reads past: nothing of that may reach the next.
  EXPECT_NE(util::ReadJson(R"({"hashString":[[)", keys), std::nullopt);
  keys.Into(second);
  EXPECT_EQ(util::ReadJson(R"({"hash_string":"h"})", keys), std::nullopt);
  EXPECT_EQ(second.value(), nlohmann::json::parse(R"({"hashString":"h"})"));
}

}  // namespace
}  // namespace transmission
