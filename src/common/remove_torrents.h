#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace common {

// Removes, with their data, every torrent of the daemon whose name is of the
// record's openings and release (NameMatchesRelease), in one torrent-get and,
// when any matched, one torrent-remove that names them by their hashes; then
// logs "NAME removed" for each, the name made printable. The same for every
// distribution.
util::Error RemoveTorrents(const Record& record, transmission::Client& client);

}  // namespace common
