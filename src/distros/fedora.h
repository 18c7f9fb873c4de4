#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Fedora : common::Record {
  // The Fedora torrent server.
  static constexpr const char* kOrigin = "https://torrent.fedoraproject.org";

  static util::Error AddNewTorrents(Fedora work, transmission::Client& client);
};

}  // namespace distros
