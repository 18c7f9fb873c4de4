#pragma once

#include <string>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// The three fields every distribution record carries, and the removal that is
// the same for every distribution.
struct Record {
  std::string NameSubstr;  // marks this distribution's torrent names (removal only)
  std::string Relver;      // the release as typed, "*" for every release, or empty
  std::string URL;         // the working address; set on a copy while torrents are found

  util::Error RemoveOldTorrents(transmission::Client& client) const;
};

}  // namespace common
