#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace freebsd {

// The FreeBSD people web server.
inline constexpr const char* kOrigin = "https://people.freebsd.org";

// Its torrents are found on its magnet list.
struct FreeBSD : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace freebsd
