#include "common/remove_torrents.h"

#include <vector>

#include "common/release_match.h"
#include "common/torrent_listing.h"

namespace common {

util::Error RemoveTorrents(const Record& record, transmission::Client& client) {
  // The ids are listed as ever but not used: a daemon that restarts between
  // the two requests may give the same id to another torrent, while a hash
  // names one torrent for good.
  util::Result<std::vector<ListedTorrent>> listed =
      ListTorrents(client, {"downloadDir"}, ListingForm::kObjects);
  if (!listed.ok()) return listed.error();
  // Torrents that share a name are all removed.
  std::vector<ListedTorrent> matches;
  for (const ListedTorrent& torrent : listed.value())
    if (NameMatchesRelease(torrent.name, record.openings, record.release))
      matches.push_back(torrent);
  return RemoveListedTorrents(client, matches, listed.value());
}

}  // namespace common
