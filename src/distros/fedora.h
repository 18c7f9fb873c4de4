#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace fedora {

// The Fedora torrent server.
inline constexpr const char* kOrigin = "https://torrent.fedoraproject.org";

// Its torrents are found on its directory-index page.
struct Fedora : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace fedora
