#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// One torrent-get asking for `fields`, visiting each torrent object of the
// answer in the daemon's order (entries that are no object are passed
// over). An answer without torrents visits none; a "torrents" member that is
// no array fails, as the client's own errors do, under "'torrent-get' rpc
// method failed: ".
util::Error TorrentGet(transmission::Client& client, std::span<const char* const> fields,
                       const std::function<void(const nlohmann::json& torrent)>& visit);

// The text of a torrent's field, or nullptr when it is missing or no text.
const std::string* StringField(const nlohmann::json& torrent, const char* name);

}  // namespace common
