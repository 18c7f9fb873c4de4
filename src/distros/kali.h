#pragma once

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace kali {

// The Kali download server.
inline constexpr const char* kOrigin = "https://cdimage.kali.org";

// Its torrents are found on its directory-index page.
struct Kali : common::Record {
  util::Error AddNewTorrents(transmission::Client& client) const;
};

}  // namespace kali
