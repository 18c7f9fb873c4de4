#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Deeper than this no document we read goes: a daemon answer nests five
// levels (arguments, torrents, a torrent, its files, a file), a release feed
// four (assets, an asset, its uploader). A hostile document nested a million
// deep would otherwise make every copy of the value recurse once per level.
inline constexpr size_t kMaxJsonDepth = 64;

// Why a text is not a JSON document we take.
struct JsonError {
  std::string message;  // the parser's own text, or the nesting limit passed
  bool ended_early;     // the text stopped before the document was complete
  bool too_deep;        // the nesting limit was passed
};

// What reads a document's events as the parser comes to them, in three
// kinds: a value as it begins (a scalar whole, an object or array as an
// empty one of its kind, whose keys and members follow up to its Close),
// and the key of each member of an object.
class JsonHandler {
 public:
  virtual ~JsonHandler() = default;
  virtual void Value(nlohmann::json value) = 0;
  virtual void Key(std::string& name) = 0;
  virtual void Close() = 0;
};

// Reads `text` as one JSON document, handing each event to `handler` as it
// comes, so that a reader can keep only what it needs of a large document.
// Fails once arrays and objects open more than `max_depth` deep, and on bad
// JSON with the parser's message exactly as nlohmann::json::parse gives it;
// the handler has then seen the events before the fault.
std::optional<JsonError> ReadJson(std::string_view text, JsonHandler& handler,
                                  size_t max_depth = kMaxJsonDepth);

// Decodes `text` as one JSON document into `value`, as ReadJson reads it.
std::optional<JsonError> DecodeJson(std::string_view text, nlohmann::json& value,
                                    size_t max_depth = kMaxJsonDepth);

// Builds the value of the events it is given, as the parser's own value
// would be: of a key given twice in one object the last counts.
class JsonBuilder final : public JsonHandler {
 public:
  // Null until a value has come.
  nlohmann::json& value() { return value_; }
  const nlohmann::json& value() const { return value_; }

  void Value(nlohmann::json value) override;
  void Key(std::string& name) override;
  void Close() override;

 private:
  nlohmann::json value_;
  // The objects and arrays open now, outermost first. A pointer stays
  // valid while it is here: its parent takes no new member meanwhile.
  std::vector<nlohmann::json*> open_;
  std::string key_;
};

}  // namespace util
