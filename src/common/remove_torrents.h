#pragma once

#include <string>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// Removes, with their data, every torrent of the daemon whose name matches the
// marker and release, in one torrent-get and, when any matched, one
// torrent-remove that names them by their hashes; then logs "NAME removed"
// for each, the name made printable.
util::Error RemoveTorrents(const std::string& name_substr, const std::string& relver,
                           transmission::Client& client);

}  // namespace common
