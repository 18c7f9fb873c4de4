#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Debian : common::Record {
  // The Debian CD image server.
  static constexpr const char* kOrigin = "https://cdimage.debian.org";

  static util::Error AddNewTorrents(Debian work, transmission::Client& client);
};

}  // namespace distros
