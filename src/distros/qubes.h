#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Qubes : common::Record {
  // The general mirror server that carries the Qubes images.
  static constexpr const char* kOrigin = "https://mirrors.edge.kernel.org";

  static util::Error AddNewTorrents(Qubes work, transmission::Client& client);
};

}  // namespace distros
