#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/submission.h"
#include "transmission/client.h"
#include "util/error.h"

namespace common {

// The label of a torrent added paused until its release is known to fit on
// the disk: isoferry's own, never a user's. A run that ends before the
// start leaves it on the paused torrent, and the next run that adds the
// release again (and hears the torrent is held) checks and starts it; a
// torrent the user paused carries no such label and is never started.
inline constexpr std::string_view kPendingLabel = "isoferry-pending";

// After the paused adds of one release (`release`, such as "ubuntu
// 26.04.1"), the submission's entries from `first` on: one torrent-get of
// every torrent, then a free-space of each folder the new torrents are in.
// New are those the daemon added, and those it held that carry
// kPendingLabel (any other it held is the user's, left alone). Where it
// held every one, the torrent-get asks for those alone, and only once one
// of them is pending for every torrent. A folder
// needs what the daemon has still to download into it: the leftUntilDone
// of every torrent there, the new ones among them. Where that is more than
// its free space less `min_free`, the new torrents are removed again,
// without data (they never started), and the error says how much is
// missing where. Otherwise they are started in one torrent-start, and
// then lose kPendingLabel, keeping their other labels. Each entry's "NAME
// added" line is logged once the release starts, with "(size unknown until
// its metadata arrives)" for a new torrent of no size yet (counted as 0).
// Nothing is sent when no entry is new. A failure of any request is the
// daemon's (kDaemon), under the method's name.
util::Error StartIfRoom(Submission& submission, size_t first, std::string_view release,
                        uint64_t min_free);

// The daemon's own download folder, from one session-get.
util::Result<std::string> DaemonDownloadDir(transmission::Client& client);

// What a dry run can say, knowing no sizes: the free space of `folder`
// (the daemon's own download folder where it is empty) and `min_free`.
util::Error LogFreeSpace(transmission::Client& client, const std::string& folder,
                         uint64_t min_free);

}  // namespace common
