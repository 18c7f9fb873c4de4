#pragma once

// Running daemon-client cases in both protocols: one table, run once in
// each. The JSON-RPC spelling here follows Transmission's own rule, not the
// client's table, so that a name the table spells wrong shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "transmission/dialect.h"
#include "transmission/endpoint.h"

namespace testsupport {

inline auto BothDialects() {
  return testing::Values(transmission::Dialect::kLegacy, transmission::Dialect::kJsonRpc);
}

inline std::string DialectName(transmission::Dialect dialect) {
  return dialect == transmission::Dialect::kJsonRpc ? "JsonRpc" : "Legacy";
}

// Names a test run in each dialect after the dialect.
struct DialectParamName {
  std::string operator()(const testing::TestParamInfo<transmission::Dialect>& info) const {
    return DialectName(info.param);
  }
};

// Names a case of a table run in each dialect after its row's `name` and
// the dialect: "Refused_JsonRpc".
struct CaseInDialectName {
  template <typename Case>
  std::string operator()(
      const testing::TestParamInfo<std::tuple<Case, transmission::Dialect>>& info) const {
    return std::get<0>(info.param).name + "_" + DialectName(std::get<1>(info.param));
  }
};

// A legacy name in snake_case: "hashString" -> "hash_string",
// "torrent-added" -> "torrent_added".
std::string SnakeCase(std::string_view legacy);

// A legacy name as `dialect` spells it.
inline std::string Spelled(transmission::Dialect dialect, std::string_view legacy) {
  return dialect == transmission::Dialect::kJsonRpc ? SnakeCase(legacy) : std::string(legacy);
}

// A JSON text with every string in it that is a name in camelCase or
// kebab-case (letters, digits and "-" only) as `dialect` spells it.
std::string SpelledNames(transmission::Dialect dialect, const std::string& json_text);

// The member of a request that holds its arguments in `dialect`.
inline const char* ArgumentsMember(transmission::Dialect dialect) {
  return dialect == transmission::Dialect::kJsonRpc ? "params" : "arguments";
}

// The text of an answer in `dialect` that passes the protocol's checks for
// the request of `tag`, with `arguments` (a JSON text, names in `dialect`'s
// spelling) as the legacy arguments or JSON-RPC's result.
std::string SuccessAnswer(transmission::Dialect dialect, const std::string& arguments, int64_t tag);

// ShortLimit() speaking `dialect` from the first request.
transmission::Endpoint ShortLimitIn(transmission::Dialect dialect);

}  // namespace testsupport
