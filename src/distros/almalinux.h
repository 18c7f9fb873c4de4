#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct AlmaLinux : common::Record {
  // The AlmaLinux mirror.
  static constexpr const char* kOrigin = "https://repo.almalinux.org";

  static util::Error AddNewTorrents(AlmaLinux work, transmission::Client& client);
};

}  // namespace distros
