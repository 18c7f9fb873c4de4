#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace nixos {

// The GitHub REST API.
inline constexpr const char* kOrigin = "https://api.github.com";

// Its torrents are found on its release feed.
struct Nixos : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace nixos
