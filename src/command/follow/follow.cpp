#include "command/follow/follow.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command/daemon_client.h"
#include "command/follow/follow_request.h"
#include "command/follow/retirement.h"
#include "command/latest_release.h"
#include "command/seeding_space.h"
#include "common/release_space.h"
#include "common/submission.h"
#include "common/torrent_listing.h"
#include "distros/sources.h"
#include "readers/fetch_budget.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace command {
namespace {

// What one distribution's page, list and feed fetches of a run may take
// together. The timer unit stops a run after 30 minutes, and a distribution
// reads up to seven pages (an Ubuntu flavour's `latest`), each bounded at five
// minutes: a server trickling just under every bound of its own would hold
// one distribution for 35 minutes, and nothing after it would be followed or
// retired. Real pages take seconds; ten minutes lets two fetches run to their
// own bound and leaves the rest of the run two thirds of the unit's time.
constexpr std::chrono::minutes kDistroFetchBudget{10};

// Finds the distribution's release and adds it; on success says what was
// followed.
util::Result<Followed> FollowOne(const distros::Distro& distro, const std::string& line,
                                 const SeedingSpace& space, common::Submission& submission) {
  const readers::FetchBudget budget(kDistroFetchBudget);
  util::Result<distros::Latest> latest = FindLatestRelease(distro, line);
  if (!latest.ok()) return latest.error();
  submission.download_dir = FolderOf(space.folder_pattern, distro.word);
  const size_t first = submission.added.size();
  const size_t first_shown = submission.shown.size();
  const util::Error failed = AddLatestTorrents(distro, latest.value(), submission);
  // What was added before a refusal is labelled and started too; a daemon
  // that failed itself is asked nothing more.
  if (failed.kind() != util::ErrorKind::kDaemon) {
    if (util::Error labelling = common::LabelAdded(submission, first)) return labelling;
    if (submission.paused)
      if (util::Error starting = common::StartIfRoom(
              submission, first, std::string(distro.word) + " " + latest.value().release,
              *space.min_free))
        return starting;
  }
  if (failed) return failed;
  if (submission.mode == common::SubmitMode::kDryRun && space.min_free)
    if (util::Error shown =
            common::LogFreeSpace(*submission.client, submission.download_dir, *space.min_free))
      return shown;
  Followed followed{.distro = &distro,
                    .release = std::move(latest.value().release),
                    .added_hashes = {},
                    .adds_unsent = submission.mode == common::SubmitMode::kDryRun};
  for (size_t i = first; i < submission.added.size(); ++i)
    followed.added_hashes.push_back(submission.added[i].hash);
  for (size_t i = first_shown; i < submission.shown.size(); ++i)
    followed.shown_names.push_back(AddressName(submission.shown[i]));
  return followed;
}

// What the run's adds return, by hash, and what a dry run's would, by name:
// a page of one distribution may link a copy of another's older torrent,
// and what the run just added is never what it retires.
struct AddedByRun {
  explicit AddedByRun(const std::vector<Followed>& followed) {
    for (const Followed& one : followed) {
      hashes.insert(one.added_hashes.begin(), one.added_hashes.end());
      names.insert(one.shown_names.begin(), one.shown_names.end());
    }
  }
  bool contains(const common::ListedTorrent& torrent) const {
    return hashes.contains(torrent.hash) || names.contains(torrent.name);
  }
  std::unordered_set<std::string> hashes;
  std::unordered_set<std::string> names;
};

// The retired torrents of the run to remove, each once; in a dry run, of
// those whose removal waits on the adds it does not send, the release each
// waits for, by hash.
struct Removals {
  std::vector<common::ListedTorrent> torrents;
  std::unordered_map<std::string, std::string> once_added;
};

// What happens to the retired torrents of the run: those to remove, and a
// line for each one kept.
Removals ToRemove(const std::vector<Followed>& followed, const FollowRequest& request,
                  const std::vector<common::ListedTorrent>& listing) {
  const AddedByRun added(followed);
  Removals removals;
  std::unordered_set<std::string> chosen;  // the hashes of removals.torrents
  for (const Followed& one : followed) {
    const Retirement plan = PlanRetirement(one, request.line, listing);
    // -now does not wait for R to download, but never retires before the
    // daemon holds any of it.
    const bool remove = plan.release_complete || (request.remove_now && plan.release_held);
    // Held only by the adds a dry run shows, not by the listing.
    const bool once_added = !plan.release_complete && !plan.release_listed;
    std::string why_waiting;
    for (const std::string& why : plan.not_seeding)
      why_waiting += (why_waiting.empty() ? ": " : "; ") + why;
    for (const common::ListedTorrent& torrent : plan.labelled) {
      if (added.contains(torrent)) continue;
      util::Log((request.dry_run ? "would keep " : "") + util::Printable(torrent.name) +
                (request.dry_run ? ": labelled " : " kept: labelled ") + UserLabels(torrent));
    }
    for (const common::ListedTorrent& torrent : plan.retired) {
      if (added.contains(torrent)) continue;
      if (!remove) {
        util::Log((request.dry_run ? "would keep " : "") + util::Printable(torrent.name) +
                  (request.dry_run ? " until " : " kept until ") + util::Printable(one.release) +
                  " is complete" + why_waiting);
        continue;
      }
      if (chosen.insert(torrent.hash).second) {
        removals.torrents.push_back(torrent);
        if (once_added) removals.once_added.emplace(torrent.hash, one.release);
      } else if (!once_added) {
        removals.once_added.erase(torrent.hash);
      }
    }
  }
  return removals;
}

util::Error Retire(transmission::Client& client, const std::vector<Followed>& followed,
                   const FollowRequest& request) {
  util::Result<std::vector<common::ListedTorrent>> listing =
      common::ListTorrents(client,
                           {"percentDone", "labels", "status", "error", "errorString",
                            "leftUntilDone", "sizeWhenDone", "totalSize", "downloadDir"},
                           common::ListingForm::kTable);
  if (!listing.ok()) return listing.error();
  const Removals removed = ToRemove(followed, request, listing.value());
  if (!request.dry_run)
    return common::RemoveListedTorrents(client, removed.torrents, listing.value());
  for (const common::ListedTorrent& torrent : removed.torrents) {
    const auto waits = removed.once_added.find(torrent.hash);
    util::Log("would remove " + util::Printable(torrent.name) +
              (waits == removed.once_added.end()
                   ? ""
                   : " once " + util::Printable(waits->second) + " is added"));
  }
  return util::Error::Ok();
}

}  // namespace

Ending RunFollow(const std::vector<std::string>& argv) {
  ReadOrEnd<FollowRequest> read =
      ReadFollowRequest(std::vector<std::string>(argv.begin() + 2, argv.end()));
  if (Ending* end = std::get_if<Ending>(&read)) return std::move(*end);
  const FollowRequest& request = std::get<FollowRequest>(read);
  util::Result<transmission::Client> client =
      OpenDaemonClient(http::ProcessEnv, SettingNames::kShown);
  if (!client.ok()) return client.error();
  util::Result<SeedingSpace> space = ReadSeedingSpace(ProcessVariable, kFollowMinFree);
  if (!space.ok()) return space.error();
  for (const distros::Distro* distro : request.left_out)
    util::Log(std::string(distro->word) + ": left out: it publishes no torrents from " +
              std::string(distro->ended->from) + " on");

  common::Submission submission{
      .client = &client.value(),
      .mode = request.dry_run ? common::SubmitMode::kDryRun : common::SubmitMode::kAdd,
      .labels = {std::string(kFollowLabel)}};
  // Each release starts once it is known to fit.
  submission.paused = !request.dry_run && space.value().min_free;
  if (submission.paused) submission.labels.emplace_back(common::kPendingLabel);
  std::vector<Followed> followed;
  std::string failed;
  for (const distros::Distro* distro : request.distros) {
    util::Result<Followed> one = FollowOne(*distro, request.line, space.value(), submission);
    if (one.ok()) {
      followed.push_back(std::move(one.value()));
      continue;
    }
    if (one.error().kind() == util::ErrorKind::kDaemon) return one.error();
    util::Log(std::string(distro->word) + ": " + one.error().message());
    failed += (failed.empty() ? "" : ", ") + std::string(distro->word);
  }
  if (!followed.empty())
    if (util::Error retiring = Retire(client.value(), followed, request)) return retiring;
  if (!failed.empty()) return util::Error::Of("failed to follow " + failed);
  return util::Error::Ok();
}

}  // namespace command
