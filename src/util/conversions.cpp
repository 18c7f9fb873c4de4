/*
 * Turns setting and flag text into typed values, with failures worded in one place. Matching is
 * exact: spaces, signs and other spellings are refused.
 */
#include "util/conversions.h"

#include <array>

#include "util/text_escape.h"

namespace util {
namespace {

constexpr uint32_t kMaxPort = 65535;

}  // namespace

Error ConversionError(const char* conversion, std::string_view value, const char* reason) {
  return Error::Of(std::string(conversion) + ": parsing " + QuoteValue(value) + ": " + reason);
}

Result<uint16_t> ParsePort(std::string_view text) {
  constexpr const char* kConversion = "unsigned number";
  // Without this check the loop would not run and empty text would come out as port 0.
  if (text.empty()) return ConversionError(kConversion, text, "invalid syntax");
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return ConversionError(kConversion, text, "invalid syntax");
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so the value is at most 65535 before the next multiplication and
    // cannot overflow. "65536" goes from 6553 to 65536 and fails here.
    if (value > kMaxPort) return ConversionError(kConversion, text, "value out of range");
  }
  return static_cast<uint16_t>(value);
}

Result<bool> ParseBoolean(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  for (std::string_view word : kTrue)
    if (text == word) return true;
  for (std::string_view word : kFalse)
    if (text == word) return false;
  return ConversionError("boolean", text, "invalid syntax");
}

}  // namespace util
