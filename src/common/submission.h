#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// Whether the torrents found are handed to the daemon, only shown, or only
// kept.
enum class SubmitMode {
  kAdd,      // torrent-add for each, "NAME added"
  kDryRun,   // nothing sent, "would add ADDRESS"
  kCollect,  // nothing sent nor logged: each address kept in `collected`
};

// A torrent the daemon reported for one torrent-add: the one it added or the
// one it already held.
struct AddedTorrent {
  std::string hash;  // empty when the daemon gave none
  std::string name;
  bool already_held = false;  // the daemon answered torrent-duplicate
  bool labelled = false;      // the labels travelled with its torrent-add
};

// Where the torrents a distribution finds go for one run: the daemon the run
// talks to (none for a run that sends nothing), whether they are sent, and
// what the daemon reported for those that were, in order.
struct Submission {
  transmission::Client* client;
  SubmitMode mode = SubmitMode::kAdd;
  std::vector<AddedTorrent> added = {};
  // In a dry run, the addresses it would add, in order.
  std::vector<std::string> shown = {};
  // The labels each torrent the run adds is given: follow's own; none for
  // add, whose request stays as it is. They travel in each torrent-add once
  // the client's dialect takes them there (Client::AddCarriesLabels);
  // otherwise LabelAdded gives them afterwards.
  std::vector<std::string> labels = {};
  std::vector<std::string> collected = {};  // the addresses, in kCollect
  // The folder each torrent-add names: the distribution's, where the run
  // is given one; empty for the daemon's own.
  std::string download_dir = {};
  // Whether each torrent is added paused, to start once the release is
  // known to fit (StartIfRoom): its "added" line waits until then.
  bool paused = false;
};

// Adds one torrent and logs "NAME added" with the daemon's name for it, made
// printable (for a paused add, StartIfRoom logs it); in a dry run logs "would add ADDRESS" instead,
// the password redacted, and sends nothing; in kCollect keeps the address alone. Every
// distribution's addresses come through here, so this is where an address
// the daemon would read as a file of its own is refused, before anything is
// sent for it (in a dry run and kCollect too).
util::Error SubmitTorrent(Submission& submission, const std::string& address);

// Gives the torrents the daemon added since the submission's `first` entry
// the submission's labels, in one torrent-set that names them by hash;
// neither one it already held (a user's torrent keeps its labels), nor one
// whose add carried them, nor one without a whole hash (an id may select
// others) is named. Sends nothing unless in kAdd, without labels, or when no
// torrent is to be named: a torrent-set without ids would label every
// torrent, and the legacy labels replace a torrent's whole list. A failure
// of the torrent-set, a refusal too, is the daemon's (kDaemon): it just
// took those torrents.
util::Error LabelAdded(Submission& submission, size_t first);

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

// SubmitFound where `found` addresses were found and `addresses` holds the
// first of them: all of them, unless they are more than a release may have.
util::Error SubmitFound(Submission& submission, const std::vector<std::string>& addresses,
                        size_t found, std::string_view release, std::string_view where);

// Fills each address template with the arguments and submits the addresses
// in template order.
util::Error SubmitTemplates(Submission& submission, std::span<const char* const> formats,
                            std::initializer_list<std::string_view> args);

}  // namespace common
