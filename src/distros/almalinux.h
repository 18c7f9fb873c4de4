#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace almalinux {

// The AlmaLinux mirror.
inline constexpr const char* kOrigin = "https://repo.almalinux.org";

// Its torrents follow from fixed address templates and the release.
struct AlmaLinux : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace almalinux
