#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its release feed.
struct Nixos : common::Record {
  // The GitHub REST API.
  static constexpr const char* kOrigin = "https://api.github.com";

  static util::Error AddNewTorrents(Nixos work, transmission::Client& client);
};

}  // namespace distros
