#pragma once

#include <string_view>

namespace transmission {

// The two protocols a daemon may speak: the one of the "method", "arguments"
// and "tag" envelope with its kebab-case and camelCase names, and JSON-RPC
// 2.0 with snake_case names, which Transmission offers since its RPC 6.0.0
// and means to keep when the other goes.
enum class Dialect { kLegacy, kJsonRpc };

// Whether the version a daemon names in its X-Transmission-Rpc-Version
// field ("6.0.1") offers JSON-RPC: a semantic version whose major number is
// 6 or more. A text that is no such version offers nothing.
bool OffersJsonRpc(std::string_view rpc_version);

}  // namespace transmission
