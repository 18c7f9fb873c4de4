#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its magnet list.
struct FreeBSD : common::Record {
  // The FreeBSD people web server.
  static constexpr const char* kOrigin = "https://people.freebsd.org";

  static util::Error AddNewTorrents(FreeBSD work, transmission::Client& client);
};

}  // namespace distros
