#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace debian {

// The Debian CD image server.
inline constexpr const char* kOrigin = "https://cdimage.debian.org";

// Its torrents follow from fixed address templates and the release.
struct Debian : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace debian
