#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// Whether the torrents found are handed to the daemon, or only shown.
enum class SubmitMode {
  kAdd,     // torrent-add for each, "NAME added"
  kDryRun,  // nothing sent, "would add ADDRESS"
};

// A torrent the daemon reported for one torrent-add: the one it added or the
// one it already held.
struct AddedTorrent {
  std::string hash;  // empty when the daemon gave none
  std::string name;
};

// Where the torrents a distribution finds go for one run: the daemon the run
// talks to, whether they are sent, and what the daemon reported for those
// that were, in order.
struct Submission {
  transmission::Client& client;
  SubmitMode mode = SubmitMode::kAdd;
  std::vector<AddedTorrent> added = {};
};

// Adds one torrent and logs "NAME added" with the daemon's name for it, made
// printable; in a dry run logs "would add ADDRESS" instead, the password
// redacted, and sends nothing. Every distribution's addresses come through
// here, so this is where an address the daemon would read as a file of its
// own is refused, before anything is sent for it (in a dry run too).
util::Error SubmitTorrent(Submission& submission, const std::string& address);

// Adds each torrent in order and stops at the first error; what was added
// before it stays added.
util::Error SubmitTorrents(Submission& submission, const std::vector<std::string>& addresses);

// No release of any distribution has more torrents than this; a page or list
// that offers more for one is not what it seems, and none of them is sent.
inline constexpr size_t kMaxTorrentsOfRelease = 1024;

// SubmitTorrents for what a distribution found of one release on its pages,
// list or feed (`where`, for the error): finding nothing is an error, and so
// is finding more than kMaxTorrentsOfRelease, before anything is sent. The
// release is empty for a distribution that takes none.
util::Error SubmitFound(Submission& submission, const std::vector<std::string>& addresses,
                        std::string_view release, std::string_view where);

// Fills each address template with the arguments and submits the addresses
// in template order.
util::Error SubmitTemplates(Submission& submission, std::span<const char* const> formats,
                            std::initializer_list<std::string_view> args);

}  // namespace common
