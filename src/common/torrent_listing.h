#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// One torrent of the daemon's listing, as far as the run acts on it.
struct ListedTorrent {
  std::string hash;  // always a whole info hash
  std::string name;
  // The share of its wanted data it holds, 0 to 1; none when the daemon
  // gave no number for it.
  std::optional<double> percent_done;
};

// One torrent-get asking for `fields` besides name and hashString, in the
// daemon's order. Entries without a name or without a whole info hash are
// passed over: only a hash names exactly one torrent in torrent-remove (any
// other text there may select others: "recently-active" does).
util::Result<std::vector<ListedTorrent>> ListTorrents(transmission::Client& client,
                                                      std::initializer_list<const char*> fields);

// One torrent-remove with their data, naming the torrents by hash, then a
// line "NAME removed" for each, the name made printable. Sends nothing for
// none: daemons have read an empty id list differently, and the worst
// reading is every torrent.
util::Error RemoveListedTorrents(transmission::Client& client,
                                 const std::vector<ListedTorrent>& torrents);

}  // namespace common
