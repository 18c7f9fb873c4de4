#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace rocky {

// The Rocky download server.
inline constexpr const char* kOrigin = "https://download.rockylinux.org";

// Its torrents are found on its directory-index pages.
struct Rocky : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace rocky
