#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace tails {

// The Tails web server.
inline constexpr const char* kOrigin = "https://tails.net";

// Its torrents follow from fixed address templates and the release.
struct Tails : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace tails
