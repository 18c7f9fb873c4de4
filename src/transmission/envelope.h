#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "util/error.h"

namespace transmission {

// The body of one request: {"method":…,"arguments":…,"tag":…} in that order,
// compact, then a newline. "arguments" is left out when null, "tag" when 0.
// "<", ">" and "&" are written as \u escapes and invalid UTF-8 as U+FFFD.
util::Result<std::string> EncodeEnvelope(const std::string& method,
                                         const nlohmann::ordered_json& arguments, int64_t tag);

}  // namespace transmission
