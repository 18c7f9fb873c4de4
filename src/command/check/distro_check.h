#pragma once

#include <optional>
#include <string>
#include <vector>

#include "distros/catalog.h"

namespace command {

// One torrent address a distribution's pages, list or feed gave, and what
// came of it: a magnet link counts as found, an http or https address once
// it answers with a torrent file.
struct CheckedTorrent {
  std::string address;
  std::optional<std::string> error;  // none: good
};

// What one distribution publishes now, as add -relver latest would find it.
struct DistroCheck {
  const distros::Distro* distro = nullptr;
  std::optional<std::string> latest;  // none: ended, or not found
  std::vector<CheckedTorrent> torrents;
  // The first error, shown printable: of the release index, of the pages,
  // list or feed, or of a torrent; none when all went well.
  std::optional<std::string> error;

  size_t good() const;
  // "ok", "ended from FROM: WHY", or the first error.
  std::string Result() const;
  // Whether the row is ok or ended.
  bool Passed() const;
};

// Reads the newest release of the distribution's release index and what
// its pages, list or feed offer for it, as add does up to the daemon, then
// fetches each http or https torrent address. Nothing of a distribution
// that ended its torrents is read.
DistroCheck CheckDistro(const distros::Distro& distro);

}  // namespace command
