#include "transmission/torrent_add.h"

#include <utility>

namespace transmission {
namespace {

// Moved out of the answer, never copied: a copy recurses once per level.
std::optional<nlohmann::json> Member(nlohmann::json& arguments, const char* name) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(name);
  if (it == arguments.end() || it->is_null()) return std::nullopt;
  return std::move(*it);
}

}  // namespace

util::Result<TorrentAddAnswer> TorrentAdd(Client& client, const std::string& filename) {
  nlohmann::ordered_json arguments = {{"filename", filename}};
  nlohmann::json result;
  if (util::Error failed = client.Call("torrent-add", arguments, &result))
    return failed.Wrap("'torrent-add' rpc method failed: ");
  return TorrentAddAnswer{Member(result, "torrent-added"), Member(result, "torrent-duplicate")};
}

}  // namespace transmission
