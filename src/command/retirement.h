#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/torrent_listing.h"
#include "distros/distro.h"

namespace command {

// A distribution a follow run found its release for and added it.
struct Followed {
  const distros::Distro* distro = nullptr;
  std::string release;                    // R, the release followed
  std::vector<std::string> added_hashes;  // what this run's adds of R returned
};

// What the daemon's listing means for one followed distribution.
struct Retirement {
  // Its torrents of releases older than R (within the line, when one is
  // followed), in the listing's order.
  std::vector<common::ListedTorrent> retired;
  // Whether the daemon holds R whole: at least one of the distribution's
  // torrents of R (those whose name carries R, and those the run's adds
  // returned), each fully downloaded. An added torrent the listing lacks is
  // not held.
  bool release_complete = false;
};

// Reads the listing for `followed`. A torrent is retired only when it is the
// distribution's, its name carries a release the distribution can read, that
// release is older than R and lies within `line`, and this run did not just
// add it; nothing else is ever retired.
Retirement PlanRetirement(const Followed& followed, std::string_view line,
                          const std::vector<common::ListedTorrent>& listing);

}  // namespace command
