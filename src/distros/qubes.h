#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace qubes {

// The general mirror server that carries the Qubes images.
inline constexpr const char* kOrigin = "https://mirrors.edge.kernel.org";

// Its torrents are found on its directory-index page.
struct Qubes : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace qubes
