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

// Asks the daemon to add the torrent at `filename` (an address or a magnet
// link, sent as it is), with `labels` when there are any (for a client that
// AddCarriesLabels()).
util::Result<TorrentAddAnswer> TorrentAdd(Client& client, const std::string& filename,
                                          const std::vector<std::string>& labels = {});

}  // namespace transmission
