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

// The same request in JSON-RPC 2.0: {"jsonrpc":"2.0","method":…,"params":…,
// "id":…}, the method and the params in their JSON-RPC names (see
// JsonRpcParams). "params" is left out when null; "id" is always there, 0
// too: a request without one is a notification, which the daemon answers
// with nothing.
util::Result<std::string> EncodeJsonRpcEnvelope(const std::string& method,
                                                const nlohmann::ordered_json& arguments,
                                                int64_t id);

}  // namespace transmission
