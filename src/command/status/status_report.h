#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/torrent_stats.h"
#include "distros/catalog.h"

namespace command {

// The sums over a set of torrents. They saturate at the most 64 bits hold.
struct Totals {
  uint64_t torrents = 0;
  uint64_t size = 0;
  uint64_t downloaded = 0;
  uint64_t uploaded = 0;
  uint64_t peers = 0;
  uint64_t upload_rate = 0;
  uint64_t troubled = 0;      // stalled or in error (a warning is no error)
  uint64_t size_unknown = 0;  // whose size is not known yet: these are not done

  void Add(const common::TorrentStats& torrent);
};

// What one distribution seeds.
struct DistroShare {
  const distros::Distro* distro = nullptr;
  Totals totals;
  // Listed only for a report on one distribution: newest addedDate first,
  // and of one addedDate the highest id first.
  std::vector<common::TorrentStats> torrents;
};

// What the daemon seeds, by distribution.
struct StatusReport {
  // In the order of `list`: every distribution that has a torrent, or, for a
  // report on one, that one whether it has any or not.
  std::vector<DistroShare> distributions;
  Totals other;                      // the torrents of no distribution
  Totals total;                      // every torrent
  bool on_one_distribution = false;  // its one distribution lists its torrents
  // Whether each listed torrent shows its folder: its distribution's are in
  // more than one, or in one other than the daemon's own download folder.
  bool folder_shown = false;
};

// Counts each torrent under the distribution it belongs to (its name opens
// with the distribution's marker), so under one at most, and the rest as
// other, one torrent at a time as the listing hands them on: a torrent is
// kept only when it is listed, so a summary holds no torrent at all.
// `only`, when given, is the distribution whose torrents are listed.
class StatusTally {
 public:
  explicit StatusTally(const distros::Distro* only);

  void Count(common::TorrentStats&& torrent);
  // The report of every torrent counted.
  StatusReport Report() &&;

 private:
  const distros::Distro* only_ = nullptr;
  std::vector<DistroShare> shares_;  // a share per row of the catalog, in its order
  StatusReport report_;
};

// The report of `torrents`, counted as StatusTally counts them.
StatusReport BuildStatusReport(std::vector<common::TorrentStats> torrents,
                               const distros::Distro* only);

// The state a torrent is in, in a word: error, stalled, then the daemon's
// status (paused, checking, queued, downloading, seeding; unknown for a
// code the daemon has none of). A warning leaves the state as it is.
const char* TorrentState(const common::TorrentStats& torrent);

}  // namespace command
