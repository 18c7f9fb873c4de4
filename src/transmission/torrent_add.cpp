#include "transmission/torrent_add.h"

#include <utility>

#include "util/json_decode.h"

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

util::Result<TorrentAddAnswer> TorrentAdd(Client& client, const std::string& filename,
                                          const AddOptions& options) {
  nlohmann::ordered_json arguments = {{"filename", filename}};
  if (!options.download_dir.empty()) arguments["download-dir"] = options.download_dir;
  if (options.paused) arguments["paused"] = true;
  if (!options.labels.empty()) arguments["labels"] = options.labels;
  // Of the torrent the daemon describes, only what the run reports.
  util::Result<nlohmann::json> result =
      client.Call("torrent-add", arguments,
                  {"torrent-added/name", "torrent-added/hashString", "torrent-duplicate/name",
                   "torrent-duplicate/hashString"});
  if (!result.ok()) return result.error().Wrap("'torrent-add' rpc method failed: ");
  return TorrentAddAnswer{Member(result.value(), "torrent-added"),
                          Member(result.value(), "torrent-duplicate")};
}

}  // namespace transmission
