#include "transmission/rpc_names.h"

#include <unordered_map>
#include <utility>

namespace transmission {
namespace {

struct RpcName {
  std::string_view legacy;
  std::string_view json_rpc;
};

// Every name the callers use. A name both protocols spell alike is here
// too, so that the table says what is known.
constexpr RpcName kNames[] = {
    // methods
    {"free-space", "free_space"},
    {"session-get", "session_get"},
    {"torrent-add", "torrent_add"},
    {"torrent-get", "torrent_get"},
    {"torrent-remove", "torrent_remove"},
    {"torrent-set", "torrent_set"},
    {"torrent-start", "torrent_start"},
    // arguments of requests
    {"delete-local-data", "delete_local_data"},
    {"fields", "fields"},
    {"filename", "filename"},
    {"format", "format"},
    {"ids", "ids"},
    {"labels", "labels"},
    {"path", "path"},
    {"paused", "paused"},
    // fields of a torrent
    {"addedDate", "added_date"},
    {"downloadDir", "download_dir"},
    {"error", "error"},
    {"errorString", "error_string"},
    {"hashString", "hash_string"},
    {"id", "id"},
    {"isStalled", "is_stalled"},
    {"leftUntilDone", "left_until_done"},
    {"metadataPercentComplete", "metadata_percent_complete"},
    {"name", "name"},
    {"peersConnected", "peers_connected"},
    {"percentDone", "percent_done"},
    {"rateUpload", "rate_upload"},
    {"sizeWhenDone", "size_when_done"},
    {"status", "status"},
    {"totalSize", "total_size"},
    {"uploadedEver", "uploaded_ever"},
    // torrent-add's argument and session-get's member of the same JSON-RPC
    // name: after the torrent's field, so that field keeps its legacy name
    // in a JSON-RPC answer.
    {"download-dir", "download_dir"},
    // members of answers
    {"size-bytes", "size_bytes"},
    {"torrent-added", "torrent_added"},
    {"torrent-duplicate", "torrent_duplicate"},
    {"torrents", "torrents"},
};

// The argument whose value lists names of the table.
constexpr std::string_view kFieldsArgument = "fields";

// What a key of a JSON-RPC answer is, by its spelling: the legacy name of a
// JSON-RPC one, or null for a legacy spelling, which is read past. Looked up
// by hash, since every key of a listing is: scanning the table for each took
// a twelfth of a removal's time. The first row of the table a spelling is
// in decides, as a scan would.
const std::unordered_map<std::string_view, const std::string_view*>& KeysBySpelling() {
  static const auto* const keys = [] {
    auto* made = new std::unordered_map<std::string_view, const std::string_view*>();
    for (const RpcName& name : kNames) {
      made->emplace(name.json_rpc, &name.legacy);
      made->emplace(name.legacy, nullptr);
    }
    return made;
  }();
  return *keys;
}

}  // namespace

util::Result<std::string_view> JsonRpcName(std::string_view legacy) {
  for (const RpcName& name : kNames)
    if (name.legacy == legacy) return name.json_rpc;
  return util::Error::Of("no JSON-RPC name for \"" + std::string(legacy) + "\"");
}

util::Result<nlohmann::ordered_json> JsonRpcParams(const nlohmann::ordered_json& arguments) {
  if (!arguments.is_object()) return arguments;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [key, value] : arguments.items()) {
    const util::Result<std::string_view> name = JsonRpcName(key);
    if (!name.ok()) return name.error();
    // ordered_json keeps its members in a vector, so this reference holds only until another key
    // is added. It is filled before the loop goes on.
    nlohmann::ordered_json& param = params[std::string(name.value())];
    if (key != kFieldsArgument || !value.is_array()) {
      param = value;
      continue;
    }
    // Set even when the list is empty, so that it is sent as [] and not as null.
    param = nlohmann::ordered_json::array();
    for (const nlohmann::ordered_json& field : value) {
      // A field that is no text has no name either.
      const util::Result<std::string_view> field_name =
          JsonRpcName(field.is_string() ? field.get<std::string>() : field.dump());
      if (!field_name.ok()) return field_name.error();
      param.push_back(field_name.value());
    }
  }
  return params;
}

// Clears the skip state too, since a parse that stopped inside a skipped value would otherwise
// swallow the start of the next one.
void LegacyKeys::Into(util::JsonHandler& target) {
  target_ = &target;
  skip_next_ = false;
  skip_depth_ = 0;
}

void LegacyKeys::Value(nlohmann::json&& value) {
  const bool opens = value.is_object() || value.is_array();
  if (skip_depth_ > 0) {
    if (opens) ++skip_depth_;
    return;
  }
  if (skip_next_) {
    skip_next_ = false;
    if (opens) skip_depth_ = 1;
    return;
  }
  target_->Value(std::move(value));
}

void LegacyKeys::Key(std::string& name) {
  if (skip_depth_ > 0) return;
  const auto& keys = KeysBySpelling();
  if (const auto known = keys.find(name); known != keys.end()) {
    if (known->second == nullptr) {  // a legacy name, and so not its JSON-RPC spelling
      skip_next_ = true;
      return;
    }
    name = *known->second;
  }
  target_->Key(name);
}

void LegacyKeys::Close() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    return;
  }
  target_->Close();
}

}  // namespace transmission
