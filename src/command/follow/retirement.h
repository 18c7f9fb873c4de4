#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/torrent_listing.h"
#include "distros/catalog.h"

namespace command {

// The label follow gives what it adds. Any other label on a torrent (but
// common::kPendingLabel) is a user's, who keeps it that way: follow never
// retires it.
inline constexpr std::string_view kFollowLabel = "isoferry";

// A distribution a follow run found its release for and added it.
struct Followed {
  const distros::Distro* distro = nullptr;
  std::string release;                    // R, the release followed
  std::vector<std::string> added_hashes;  // what this run's adds of R returned
  // A dry run shows the torrents of R it would add but sends none, so no
  // listing holds them; it counts R as held, as the run it shows would.
  bool adds_unsent = false;
  // The names of the torrents a dry run would add, as their addresses give
  // them (AddressName): the daemon would answer with a torrent it holds of
  // that name, which the run then never retires.
  std::vector<std::string> shown_names = {};
};

// The name of the torrent an address gives: a magnet link's "dn", or the
// last part of the path without ".torrent", percent-decoded; empty when it
// gives none.
std::string AddressName(std::string_view address);

// What the daemon's listing means for one followed distribution.
struct Retirement {
  // Its torrents of releases older than R (within the line, when one is
  // followed), in the listing's order.
  std::vector<common::ListedTorrent> retired;
  // The torrents that would be retired but carry a label of the user's
  // (see UserLabels), in the listing's order: never retired.
  std::vector<common::ListedTorrent> labelled;
  // Whether the daemon holds some torrent of R: one of the distribution's
  // whose name carries R (or one a dry run would add). What the run's adds
  // returned does not count by itself: a page of R may link a copy of an
  // older torrent, and the daemon then answers with the one it holds.
  bool release_held = false;
  // Whether the listing itself shows R held, not a dry run's adds alone.
  bool release_listed = false;
  // Whether it holds R whole: R held, and each of its torrents seeds, and so
  // does each torrent the run's adds returned (one the listing lacks does
  // not). A torrent seeds while the daemon has it seeding or queued to seed,
  // with no error but a tracker's warning, nothing left to download and
  // every file wanted: its percentDone alone says only what the daemon
  // believes it holds, which stays 1 when the files are gone, the torrent
  // is paused or being verified, or only some of its files are wanted.
  bool release_complete = false;
  // Why R is not complete though its data is there: for each of those
  // torrents that is fully downloaded but does not seed, "NAME does not
  // seed: WHY", in the listing's order, the name and the daemon's words
  // made printable.
  std::vector<std::string> not_seeding;
};

// The labels of the torrent other than follow's own and the pending one
// (compared exactly), in
// the daemon's order, each made printable, joined by ", "; empty for none.
std::string UserLabels(const common::ListedTorrent& torrent);

// Reads the listing for `followed`. A torrent is retired only when it is the
// distribution's, its name carries a release the distribution can read, that
// release is older than R and lies within `line`, this run did not just add
// it, and it carries no label but follow's own; nothing else is ever
// retired.
Retirement PlanRetirement(const Followed& followed, std::string_view line,
                          const std::vector<common::ListedTorrent>& listing);

}  // namespace command
