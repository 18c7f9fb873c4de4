/*
 * Passes the record's removal on to RemoveTorrents and returns its outcome unchanged.
 */
#include "common/record.h"

#include "common/remove_torrents.h"

namespace common {

util::Error Record::RemoveOldTorrents(transmission::Client& client) const {
  return RemoveTorrents(NameSubstr, Relver, client);
}

}  // namespace common
