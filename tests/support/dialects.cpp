/*
 * Respells legacy member names and builds successful answers, so that one table of cases can run
 * in both protocols. SpelledNames scans JSON as plain text and passes each name it finds to
 * SnakeCase; SuccessAnswer then wraps such a text in the envelope of the dialect.
 */
#include "support/dialects.h"

#include "support/spawned_server.h"

namespace testsupport {
namespace {

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

// No underscore is dropped at the start, so a leading capital gives one: "Name" becomes "_name".
std::string SnakeCase(std::string_view legacy) {
  std::string snake;
  for (char c : legacy) {
    if (c >= 'A' && c <= 'Z') {
      snake += '_';
      snake += static_cast<char>(c - 'A' + 'a');
    } else {
      snake += c == '-' ? '_' : c;
    }
  }
  return snake;
}

std::string SpelledNames(transmission::Dialect dialect, const std::string& json_text) {
  if (dialect == transmission::Dialect::kLegacy) return json_text;
  std::string out;
  size_t at = 0;
  while (at < json_text.size()) {
    const size_t open = json_text.find('"', at);
    if (open == std::string::npos) break;
    // Stops at the first byte that cannot belong to a name; only if that byte is the closing quote
    // is the string respelled.
    size_t close = open + 1;
    while (close < json_text.size() && IsNameByte(json_text[close])) ++close;
    out.append(json_text, at, open + 1 - at);
    const std::string_view inside(json_text.data() + open + 1, close - open - 1);
    if (close < json_text.size() && json_text[close] == '"') {
      out += SnakeCase(inside);
      out += '"';
      at = close + 1;
    } else {  // no name: the rest of the string as it is
      // An unterminated string is copied to the end of the text, which also ends the loop.
      const size_t end = json_text.find('"', close);
      const size_t stop = end == std::string::npos ? json_text.size() : end + 1;
      out.append(json_text, open + 1, stop - open - 1);
      at = stop;
    }
  }
  out.append(json_text, std::min(at, json_text.size()), std::string::npos);
  return out;
}

std::string SuccessAnswer(transmission::Dialect dialect, const std::string& arguments,
                          int64_t tag) {
  const std::string tag_text = std::to_string(tag);
  // The arguments are pasted in unchecked and must already be valid JSON.
  if (dialect == transmission::Dialect::kJsonRpc)
    return R"({"jsonrpc":"2.0","result":)" + arguments + R"(,"id":)" + tag_text + "}";
  return R"({"tag":)" + tag_text + R"(,"result":"success","arguments":)" + arguments + "}";
}

transmission::Endpoint ShortLimitIn(transmission::Dialect dialect) {
  transmission::Endpoint endpoint = ShortLimit();
  endpoint.dialect = dialect;
  return endpoint;
}

}  // namespace testsupport
