#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/json_decode.h"

namespace transmission {

// Callers name methods, arguments, torrent fields and answer members as the
// legacy protocol does ("torrent-get", "hashString"); in JSON-RPC the client
// speaks them in snake_case ("torrent_get", "hash_string"). One table,
// rpc_names.cpp, holds every name the callers use, with its JSON-RPC
// spelling.

// The JSON-RPC spelling of a legacy name; an error when the table lacks it.
util::Result<std::string_view> JsonRpcName(std::string_view legacy);

// A request's arguments as JSON-RPC params: each member named in
// snake_case, and so each torrent field that "fields" lists. A name the
// table lacks is an error: sent as it is, it would be a name the daemon
// does not know, and its answer would silently lack what was asked.
util::Result<nlohmann::ordered_json> JsonRpcParams(const nlohmann::ordered_json& arguments);

// Hands the events of a JSON-RPC answer's result on to `target` with its
// keys in the legacy spelling, so that callers read the names they asked
// for. A key in a legacy spelling the table gives another JSON-RPC spelling
// of ("hashString") is read past with its value: in JSON-RPC it names
// nothing that was asked. Keys the table lacks pass as they are.
class LegacyKeys final : public util::JsonHandler {
 public:
  // Begins a new value for `target`.
  void Into(util::JsonHandler& target);

  void Value(nlohmann::json&& value) override;
  void Key(std::string& name) override;
  void Close() override;

 private:
  util::JsonHandler* target_ = nullptr;
  bool skip_next_ = false;  // the value of a key read past comes next
  size_t skip_depth_ = 0;   // objects and arrays open inside a value read past
};

}  // namespace transmission
