#include "command/follow/retirement.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "common/release_match.h"
#include "util/text_escape.h"

namespace command {
namespace {

bool HasUserLabel(const common::ListedTorrent& torrent) {
  return std::any_of(torrent.labels.begin(), torrent.labels.end(),
                     [](const std::string& label) { return label != kFollowLabel; });
}

bool IsWhole(const common::ListedTorrent& torrent) {
  return torrent.percent_done && *torrent.percent_done >= 1.0;
}

}  // namespace

std::string UserLabels(const common::ListedTorrent& torrent) {
  std::vector<std::string> users;
  std::copy_if(torrent.labels.begin(), torrent.labels.end(), std::back_inserter(users),
               [](const std::string& label) { return label != kFollowLabel; });
  return util::PrintableList(users);
}

Retirement PlanRetirement(const Followed& followed, std::string_view line,
                          const std::vector<common::ListedTorrent>& listing) {
  const distros::Distro& distro = *followed.distro;
  Retirement plan;
  const std::unordered_set<std::string> added(followed.added_hashes.begin(),
                                              followed.added_hashes.end());
  std::unordered_set<std::string> listed;
  bool listed_of_release = false;
  bool every_one_whole = true;
  for (const common::ListedTorrent& torrent : listing) {
    listed.insert(torrent.hash);
    std::optional<std::string> release;
    if (common::IsDistributionTorrent(torrent.name, distro.openings))
      release = distro.ReleaseInName(torrent.name);
    const bool of_release = release && distro.CompareReleases(*release, followed.release) == 0;
    listed_of_release = listed_of_release || of_release;
    if (of_release || added.contains(torrent.hash)) {
      every_one_whole = every_one_whole && IsWhole(torrent);
      continue;
    }
    if (release && distro.CompareReleases(*release, followed.release) < 0 &&
        (line.empty() || distro.ReleaseWithinLine(*release, line)))
      (HasUserLabel(torrent) ? plan.labelled : plan.retired).push_back(torrent);
  }
  // Each added torrent must be in the listing to count as held.
  for (const std::string& hash : added)
    if (!listed.contains(hash)) every_one_whole = false;
  plan.release_held = listed_of_release || followed.adds_unsent;
  plan.release_complete = listed_of_release && every_one_whole;
  return plan;
}

}  // namespace command
