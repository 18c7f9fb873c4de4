#include "common/remove_torrents.h"

#include <string_view>
#include <vector>

#include "common/release_match.h"
#include "common/torrent_listing.h"

namespace common {

util::Error RemoveTorrents(const Record& record, transmission::Client& client) {
  // The ids are listed as ever but not used: a daemon that restarts between
  // the two requests may give the same id to another torrent, while a hash
  // names one torrent for good. Only the torrents of the release are held,
  // however many the daemon has.
  util::Result<std::vector<ListedTorrent>> matches =
      ListTorrents(client, {"downloadDir"}, ListingForm::kObjects, [&](std::string_view name) {
        return NameMatchesRelease(name, record.openings, record.release);
      });
  if (!matches.ok()) return matches.error();
  // Torrents that share a name are all removed; so no torrent that stays
  // shares a name, and the files of none removed, with one removed.
  return RemoveListedTorrents(client, matches.value(), matches.value());
}

}  // namespace common
