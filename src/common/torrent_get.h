#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// One torrent-get asking for `fields`, handing each torrent of the answer,
// as ListingReader keeps it, to `keep` while the answer is read; `forget`
// drops what was kept when it no longer counts. Fails, as the client's own
// errors do, under "'torrent-get' rpc method failed: ", when the answer is
// no listing: arguments that are no object, "torrents" missing, null or no
// array, an entry that is no object, or more torrents than a daemon holds.
util::Error TorrentGet(transmission::Client& client, std::span<const char* const> fields,
                       const std::function<void(const nlohmann::json& torrent)>& keep,
                       const std::function<void()>& forget);

// The records `read` makes of the torrents of one torrent-get asking for
// `fields`, in the daemon's order; a torrent read as none is passed over.
template <typename Record>
util::Result<std::vector<Record>> ListRecords(
    transmission::Client& client, std::span<const char* const> fields,
    const std::function<std::optional<Record>(const nlohmann::json& torrent)>& read) {
  std::vector<Record> records;
  const auto keep = [&](const nlohmann::json& torrent) {
    if (std::optional<Record> record = read(torrent)) records.push_back(std::move(*record));
  };
  if (util::Error failed = TorrentGet(client, fields, keep, [&] { records.clear(); }))
    return failed;
  return records;
}

// The text of a torrent's field, or nullptr when it is missing or no text.
const std::string* StringField(const nlohmann::json& torrent, const char* name);

}  // namespace common
