#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// What the daemon reports of one torrent's seeding, read leniently: a field
// missing, null, of another type or negative counts as zero (or false, or
// empty), and a number past what 64 bits hold as the most they hold, so an
// odd daemon skews a figure but never fails the report.
struct TorrentStats {
  uint64_t id = 0;  // the daemon's id: each add gets a higher one
  std::string name;
  std::string hash;
  uint64_t size = 0;         // the wanted bytes (sizeWhenDone)
  uint64_t downloaded = 0;   // of those, the bytes held
  uint64_t uploaded = 0;     // uploadedEver
  uint64_t peers = 0;        // peersConnected
  uint64_t upload_rate = 0;  // rateUpload, bytes per second
  uint64_t added_date = 0;   // seconds since the epoch
  int64_t status = -1;       // the daemon's status code, -1 when it gave none
  bool stalled = false;      // isStalled
  bool in_error = false;     // an error code past 1: a tracker's error, a local one
  bool warned = false;       // error code 1: a tracker's warning; the torrent goes on
  std::string error_text;    // errorString: the error's, or the warning's
  // False while a magnet link's metadata has not come (a number below 1 as
  // metadataPercentComplete): the daemon then says a size of 0. A daemon
  // that says nothing of the metadata is taken to hold it.
  bool size_known = true;
  // Its labels, in the daemon's order: the texts of its "labels" list, so
  // none when that is missing or no list.
  std::vector<std::string> labels = {};
  std::string download_dir = {};  // the folder of its files (downloadDir), empty for none
};

// How much of each torrent a report shows.
enum class StatsDetail {
  kSums,        // only what sums need: no id, hash, date, error text, labels or folder
  kEachTorrent  // everything TorrentStats holds
};

// One torrent-get asking for what TorrentStats holds (for kSums, leaving out
// the fields that are only shown torrent by torrent: a hash is 40 bytes of
// every entry that no compression shrinks), handing each torrent to `take`
// as it is read, in the daemon's order, so that a caller that only sums
// keeps none of them; `forget` drops what was taken when it no longer
// counts (the answer lists its torrents again, and the last list counts).
util::Error ReadTorrentStats(transmission::Client& client, StatsDetail detail,
                             const std::function<void(TorrentStats&& torrent)>& take,
                             const std::function<void()>& forget);

}  // namespace common
