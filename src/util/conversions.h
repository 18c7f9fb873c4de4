#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"

namespace util {

// The conversions of settings and flag values. A failure reads
// "CONVERSION: parsing "VALUE": REASON", the value quoted.

// The failure of a conversion, in the form above.
Error ConversionError(const char* conversion, std::string_view value, const char* reason);

// Decimal digits only, at most 65535.
Result<uint16_t> ParsePort(std::string_view text);

// "1", "t", "T", "TRUE", "true", "True" and their false counterparts.
Result<bool> ParseBoolean(std::string_view text);

}  // namespace util
