#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Devuan : common::Record {
  // The Devuan file server.
  static constexpr const char* kOrigin = "https://files.devuan.org";

  static util::Error AddNewTorrents(Devuan work, transmission::Client& client);
};

}  // namespace distros
