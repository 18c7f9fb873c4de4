#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Tails : common::Record {
  // The Tails web server.
  static constexpr const char* kOrigin = "https://tails.net";

  static util::Error AddNewTorrents(Tails work, transmission::Client& client);
};

}  // namespace distros
