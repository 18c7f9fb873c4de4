#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Kali : common::Record {
  // The Kali download server.
  static constexpr const char* kOrigin = "https://cdimage.kali.org";

  static util::Error AddNewTorrents(Kali work, transmission::Client& client);
};

}  // namespace distros
