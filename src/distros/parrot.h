#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace parrot {

// The Parrot mirror redirector.
inline constexpr const char* kOrigin = "https://deb.parrot.sh";

// Its torrents are found on its directory-index page.
struct Parrot : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace parrot
