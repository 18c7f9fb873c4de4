#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace devuan {

// The Devuan file server.
inline constexpr const char* kOrigin = "https://files.devuan.org";

// Its torrents follow from fixed address templates and the release.
struct Devuan : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace devuan
