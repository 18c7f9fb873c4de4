#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace netbsd {

// The NetBSD content-delivery server.
inline constexpr const char* kOrigin = "https://cdn.netbsd.org";

// Its torrents are found on its directory-index page.
struct NetBSD : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace netbsd
