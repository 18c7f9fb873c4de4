#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace transmission {

// What the daemon said of one torrent-add: the torrent it added, or the one it
// already held, each as the daemon describes it, of which only its "name" and
// "hashString" are kept.
struct TorrentAddAnswer {
  std::optional<nlohmann::json> added;
  std::optional<nlohmann::json> duplicate;
};

// What a torrent-add asks besides the torrent; each is sent only when set,
// so an add with none sends the torrent alone.
struct AddOptions {
  std::string download_dir = {};         // empty: the daemon's own folder
  bool paused = false;                   // added stopped, started later
  std::vector<std::string> labels = {};  // for a client that AddCarriesLabels()
};

// Asks the daemon to add the torrent at `filename` (an address or a magnet
// link, sent as it is), with `options`: "download-dir", "paused" and
// "labels", in that order, after "filename".
util::Result<TorrentAddAnswer> TorrentAdd(Client& client, const std::string& filename,
                                          const AddOptions& options = {});

}  // namespace transmission
