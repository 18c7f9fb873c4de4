/*
 * Works out which listed torrents a followed release replaces and whether that release is ready to
 * take their place. PlanRetirement makes one pass over the listing: torrents of the release, or
 * added or shown by the run, are tested for seeding, and older ones are split by whether they
 * carry a user's label. It only fills in a plan; nothing here talks to the daemon. AddressName
 * gives the names by which a dry run, which has no hashes for its adds, recognises torrents in the
 * listing.
 */
#include "command/follow/retirement.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "common/release_match.h"
#include "common/release_space.h"
#include "http/percent_decoding.h"
#include "readers/release_shape.h"
#include "util/text_escape.h"

namespace command {
namespace {

// Whether a label is a user's: neither follow's nor the one a torrent
// carries until its release starts.
bool IsUserLabel(const std::string& label) {
  return label != kFollowLabel && label != common::kPendingLabel;
}

// One user label is enough to keep a torrent, even beside follow's own.
bool HasUserLabel(const common::ListedTorrent& torrent) {
  return std::any_of(torrent.labels.begin(), torrent.labels.end(), IsUserLabel);
}

bool IsDownloaded(const common::ListedTorrent& torrent) {
  // A missing percentage counts as not downloaded, so it holds retirement back.
  return torrent.percent_done && *torrent.percent_done >= 1.0;
}

// The daemon's "status" of a torrent that seeds or is queued to seed, and
// its "error" values that still let it seed: none, and a tracker's warning.
constexpr double kQueuedToSeed = 5, kSeeding = 6;
constexpr double kTrackerWarning = 1;

// Why a downloaded torrent does not seed, or none while it does.
std::optional<std::string> WhyNotSeeding(const common::ListedTorrent& torrent) {
  // Must come first: the tests below dereference these fields. The first reason found is the one
  // reported, so a paused torrent with an error gives the error.
  if (!torrent.status || !torrent.error || !torrent.left_until_done || !torrent.size_when_done ||
      !torrent.total_size)
    return "the daemon did not say how it seeds";
  if (*torrent.error != 0 && *torrent.error != kTrackerWarning)
    return torrent.error_string.empty() ? "the daemon reports an error"
                                        : util::Printable(torrent.error_string);
  if (*torrent.status != kSeeding && *torrent.status != kQueuedToSeed) {
    // By status: stopped, queued to verify, verifying.
    static constexpr const char* kStates[] = {"paused", "waiting to be verified", "being verified"};
    // The index is the status number, so 0 gives "paused" and 2 "being verified"; any other status
    // falls to the general wording.
    for (size_t state = 0; state < std::size(kStates); ++state)
      if (*torrent.status == static_cast<double>(state)) return kStates[state];
    return "the daemon does not have it seeding";
  }
  if (*torrent.left_until_done != 0) return "some of its data is missing";
  // The wanted size leaves out deselected files: with 3 of 4 GB wanted, a torrent can be fully
  // downloaded and still lack part of the release.
  if (*torrent.size_when_done != *torrent.total_size) return "not every file of it is wanted";
  return std::nullopt;
}

}  // namespace

// Gives "a b.iso" for the path "dir/a%20b.iso.torrent?x=1", and an empty string for a magnet link
// without a dn part.
std::string AddressName(std::string_view address) {
  constexpr std::string_view kMagnet = "magnet:?", kName = "dn=", kSuffix = ".torrent";
  if (address.starts_with(kMagnet)) {
    std::string_view rest = address.substr(kMagnet.size());
    while (!rest.empty()) {
      const std::string_view part = rest.substr(0, rest.find('&'));
      if (part.starts_with(kName)) {
        std::string name(part.substr(kName.size()));
        // Before decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a b+c".
        std::replace(name.begin(), name.end(), '+', ' ');
        return http::PercentDecoded(name);
      }
      // The last part has no "&" after it, so its size plus one would run past the end.
      rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    }
    return "";
  }
  // The query goes first, or a slash inside it would be taken for the last one of the path.
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  // Without a slash, rfind gives npos, which plus one wraps to 0 and keeps the whole path.
  path.remove_prefix(path.rfind('/') + 1);
  if (path.ends_with(kSuffix)) path.remove_suffix(kSuffix.size());
  return http::PercentDecoded(path);
}

std::string UserLabels(const common::ListedTorrent& torrent) {
  std::vector<std::string> users;
  std::copy_if(torrent.labels.begin(), torrent.labels.end(), std::back_inserter(users),
               IsUserLabel);
  return util::PrintableList(users);
}

Retirement PlanRetirement(const Followed& followed, std::string_view line,
                          const std::vector<common::ListedTorrent>& listing) {
  const distros::Distro& distro = *followed.distro;
  Retirement plan;
  const std::unordered_set<std::string> added(followed.added_hashes.begin(),
                                              followed.added_hashes.end());
  const std::unordered_set<std::string> shown(followed.shown_names.begin(),
                                              followed.shown_names.end());
  std::unordered_set<std::string> listed;
  bool listed_of_release = false;
  bool every_one_seeds = true;
  for (const common::ListedTorrent& torrent : listing) {
    listed.insert(torrent.hash);
    std::optional<std::string> release;
    if (common::IsDistributionTorrent(torrent.name, distro.openings))
      release = readers::ReadRelease(distro.releases.in_names, torrent.name);
    const bool of_release = release && distro.CompareReleases(*release, followed.release) == 0;
    listed_of_release = listed_of_release || of_release;
    // These are never retired, whatever their labels, and each must seed before the release counts
    // as complete.
    if (of_release || added.contains(torrent.hash) || shown.contains(torrent.name)) {
      const std::optional<std::string> why = WhyNotSeeding(torrent);
      every_one_seeds = every_one_seeds && IsDownloaded(torrent) && !why;
      // A torrent still downloading blocks completion too, but gets no reason here.
      if (IsDownloaded(torrent) && why)
        plan.not_seeding.push_back(util::Printable(torrent.name) + " does not seed: " + *why);
      continue;
    }
    // A name no release could be read from, a newer release or one outside the line goes to
    // neither list.
    if (release && distro.CompareReleases(*release, followed.release) < 0 &&
        (line.empty() || readers::ReleaseWithinLine(*release, line)))
      (HasUserLabel(torrent) ? plan.labelled : plan.retired).push_back(torrent);
  }
  // Each added torrent must be in the listing to count as held.
  for (const std::string& hash : added)
    if (!listed.contains(hash)) every_one_seeds = false;
  plan.release_listed = listed_of_release;
  plan.release_held = listed_of_release || followed.adds_unsent;
  // With nothing of the release listed, every_one_seeds may still hold its initial true, so the
  // listing must show the release as well. A dry run can thus be held without being complete.
  plan.release_complete = listed_of_release && every_one_seeds;
  return plan;
}

}  // namespace command
