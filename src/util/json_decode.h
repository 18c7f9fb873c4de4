#pragma once

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  virtual void Value(nlohmann::json&& value) = 0;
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

// Which values of a document a JsonBuilder keeps, named by their paths from
// the document down: "a/b" is the member "b" of the document's member "a",
// and a "*" stands for each element of an array. A value a path ends at is
// kept as a scalar whole or, an object or array, as an empty one of its
// kind; a value on the way to another is kept with what the paths keep of
// it. Every other value is read past without being built, so that what a
// reader holds of a document is bounded by what it asks for, not by the
// document. The document itself is always kept, at least as its kind.
class JsonPaths {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr size_t kDocument = 0;

  JsonPaths() = default;  // the document's kind, nothing of what it holds
  JsonPaths(std::initializer_list<std::string_view> paths);
  static JsonPaths Whole();  // every value

  // The node of `node`'s member `name`, or of each of its elements, or
  // kNone when no path goes through it.
  size_t Member(size_t node, std::string_view name) const { return Child(node, false, name); }
  size_t Elements(size_t node) const { return Child(node, true, {}); }

 private:
  struct Step {
    size_t parent;
    bool elements;     // "*"
    std::string name;  // of a member
  };
  size_t Child(size_t node, bool elements, std::string_view name) const;

  bool whole_ = false;
  std::vector<Step> steps_;  // node i + 1 is steps_[i]
};

// What reads the elements of an array a JsonBuilder keeps the elements of,
// one at a time, so that an array of any length costs one element.
class JsonElementReader {
 public:
  virtual ~JsonElementReader() = default;
  // Such an array begins (again, perhaps: of a key given twice the last
  // counts, and what the earlier array gave no longer does).
  virtual void Begin() = 0;
  // Its next element, complete, as the paths keep it; it is not kept after.
  virtual void Element(nlohmann::json& element) = 0;
};

// Builds the value of the events it is given, as the parser's own value
// would be (of a key given twice in one object the last counts), keeping
// only what its paths name.
class JsonBuilder final : public JsonHandler {
 public:
  JsonBuilder() : JsonBuilder(JsonPaths::Whole()) {}
  // With `elements`, each element of an array whose elements are kept goes
  // to it once complete and is then dropped, the array staying empty.
  explicit JsonBuilder(JsonPaths kept, JsonElementReader* elements = nullptr)
      : kept_(std::move(kept)), elements_(elements) {}

  // Null until a value has come.
  nlohmann::json& value() { return value_; }
  const nlohmann::json& value() const { return value_; }

  void Value(nlohmann::json&& value) override;
  void Key(std::string& name) override;
  void Close() override;

 private:
  struct Open {
    nlohmann::json* value;
    size_t node;    // of kept_
    bool streamed;  // an array whose elements go to elements_
  };
  void Complete(Open& parent);

  JsonPaths kept_;
  JsonElementReader* elements_;
  nlohmann::json value_;
  // The objects and arrays open now and kept, outermost first. A pointer
  // stays valid while it is here: its parent takes no new member meanwhile.
  std::vector<Open> open_;
  std::string key_;
  size_t skipped_ = 0;  // objects and arrays open in a value read past
};

}  // namespace util
