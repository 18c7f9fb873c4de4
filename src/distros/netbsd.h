#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct NetBSD : common::Record {
  // The NetBSD content-delivery server.
  static constexpr const char* kOrigin = "https://cdn.netbsd.org";

  static util::Error AddNewTorrents(NetBSD work, transmission::Client& client);
};

}  // namespace distros
