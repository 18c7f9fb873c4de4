#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing_reader.h"
#include "transmission/client.h"
#include "util/error.h"

namespace common {

// One torrent of the daemon's listing, as far as the run acts on it.
struct ListedTorrent {
  std::string hash;  // always a whole info hash
  std::string name;
  // The share of its wanted data it holds, 0 to 1; none when the daemon
  // gave no number for it.
  std::optional<double> percent_done;
  // Its labels, in the daemon's order, when they were asked for.
  std::vector<std::string> labels = {};
  // The folder its files are in, when asked ("downloadDir").
  std::string download_dir = {};
  // What the daemon does with it, when asked: each number none when the
  // daemon gave none. "status": 0 stopped, 1 queued to verify, 2 verifying,
  // 3 queued to download, 4 downloading, 5 queued to seed, 6 seeding;
  // "error": 0 none, 1 a tracker's warning, 2 a tracker's error, 3 a local
  // one, told by "errorString".
  std::optional<double> status = std::nullopt;
  std::optional<double> error = std::nullopt;
  std::string error_string = {};
  std::optional<double> left_until_done = std::nullopt;  // bytes of wanted data it lacks
  std::optional<double> size_when_done = std::nullopt;   // bytes of its wanted files
  std::optional<double> total_size = std::nullopt;       // bytes of all its files
};

// Whether `text` is a torrent's info hash as the daemon writes it: the 20
// bytes of a SHA-1 digest in hex. Only a hash names exactly one torrent in
// the daemon's "ids" (any other text there may select others:
// "recently-active" does).
bool IsHashString(std::string_view text);

// One torrent-get asking for `fields` besides name and hashString, in
// `form`, in the daemon's order; of the torrents of `ids` (hashes) alone,
// where given. Entries without a name or without a whole info hash are
// passed over, and so, with `wanted`, are those whose name it does not want:
// they are never held. When "labels" is asked, each entry must carry them as
// a list of texts: one whose "labels" is missing or anything else, or holds
// anything but texts, makes the answer garbled (a failure of the daemon).
util::Result<std::vector<ListedTorrent>> ListTorrents(
    transmission::Client& client, std::initializer_list<const char*> fields, ListingForm form,
    const std::function<bool(std::string_view name)>& wanted = {},
    std::span<const std::string> ids = {});

// Removes `torrents`, some of those of `listing`, naming them by hash, and
// logs "NAME removed" for each, the name made printable. They go with their
// data in one torrent-remove, but for each whose downloadDir and name are
// those of a torrent of `listing` that stays: its files are that one's too,
// so it goes in a torrent-remove of its own without its data, logged "NAME
// removed (its files stay: another torrent uses them)". When a
// torrent-remove gets no answer, the daemon may have removed some of them
// all the same: one torrent-get of their hashes tells, and each one gone
// gets its line before the error. Sends nothing for none: daemons have read
// an empty id list differently, and the worst reading is every torrent.
util::Error RemoveListedTorrents(transmission::Client& client,
                                 const std::vector<ListedTorrent>& torrents,
                                 const std::vector<ListedTorrent>& listing);

}  // namespace common
