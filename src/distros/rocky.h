#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index pages.
struct Rocky : common::Record {
  // The Rocky download server.
  static constexpr const char* kOrigin = "https://download.rockylinux.org";

  static util::Error AddNewTorrents(Rocky work, transmission::Client& client);
};

}  // namespace distros
