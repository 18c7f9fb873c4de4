#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Parrot : common::Record {
  // The Parrot mirror redirector.
  static constexpr const char* kOrigin = "https://deb.parrot.sh";

  static util::Error AddNewTorrents(Parrot work, transmission::Client& client);
};

}  // namespace distros
