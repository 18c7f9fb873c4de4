#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// Decodes `text` as one JSON document into `value`, refusing it once arrays
// and objects open more than `max_depth` deep. Ordinary bad JSON gets the
// parser's message exactly as nlohmann::json::parse gives it.
std::optional<JsonError> DecodeJson(std::string_view text, nlohmann::json& value,
                                    size_t max_depth = kMaxJsonDepth);

}  // namespace util
