#include "command/follow/follow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "command/daemon_client.h"
#include "command/follow/follow_request.h"
#include "command/follow/retirement.h"
#include "command/latest_release.h"
#include "common/submission.h"
#include "common/torrent_listing.h"
#include "distros/sources.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace command {
namespace {

// Finds the distribution's release and adds it; on success says what was
// followed.
util::Result<Followed> FollowOne(const distros::Distro& distro, const std::string& line,
                                 common::Submission& submission) {
  util::Result<std::string> release = FindLatestRelease(distro, line);
  if (!release.ok()) return release.error();
  const size_t first = submission.added.size();
  const util::Error failed =
      distros::AddNewTorrents(distro, distro.NewRecord(release.value()), submission);
  // What was added before a refusal is labelled too; a daemon that failed
  // itself is asked nothing more.
  if (failed.kind() != util::ErrorKind::kDaemon)
    if (util::Error labelling = common::LabelAdded(submission, first)) return labelling;
  if (failed) return failed;
  Followed followed{.distro = &distro,
                    .release = std::move(release.value()),
                    .added_hashes = {},
                    .adds_unsent = submission.mode == common::SubmitMode::kDryRun};
  for (size_t i = first; i < submission.added.size(); ++i)
    followed.added_hashes.push_back(submission.added[i].hash);
  return followed;
}

// Whether any add of the run returned the torrent: a page of one
// distribution may link a copy of another's older torrent, and what the run
// just added is never what it retires.
bool AddedByRun(const std::vector<Followed>& followed, const common::ListedTorrent& torrent) {
  return std::any_of(followed.begin(), followed.end(), [&](const Followed& one) {
    return std::find(one.added_hashes.begin(), one.added_hashes.end(), torrent.hash) !=
           one.added_hashes.end();
  });
}

// What happens to the retired torrents of the run: those to remove, each
// once, and a line for each one kept.
std::vector<common::ListedTorrent> ToRemove(const std::vector<Followed>& followed,
                                            const FollowRequest& request,
                                            const std::vector<common::ListedTorrent>& listing) {
  std::vector<common::ListedTorrent> removed;
  for (const Followed& one : followed) {
    const Retirement plan = PlanRetirement(one, request.line, listing);
    // -now does not wait for R to download, but never retires before the
    // daemon holds any of it.
    const bool remove = plan.release_complete || (request.remove_now && plan.release_held);
    for (const common::ListedTorrent& torrent : plan.labelled) {
      if (AddedByRun(followed, torrent)) continue;
      util::Log((request.dry_run ? "would keep " : "") + util::Printable(torrent.name) +
                (request.dry_run ? ": labelled " : " kept: labelled ") + UserLabels(torrent));
    }
    for (const common::ListedTorrent& torrent : plan.retired) {
      if (AddedByRun(followed, torrent)) continue;
      if (!remove) {
        util::Log((request.dry_run ? "would keep " : "") + util::Printable(torrent.name) +
                  (request.dry_run ? " until " : " kept until ") + util::Printable(one.release) +
                  " is complete");
        continue;
      }
      const bool listed = std::any_of(removed.begin(), removed.end(), [&](const auto& other) {
        return other.hash == torrent.hash;
      });
      if (!listed) removed.push_back(torrent);
    }
  }
  return removed;
}

util::Error Retire(transmission::Client& client, const std::vector<Followed>& followed,
                   const FollowRequest& request) {
  util::Result<std::vector<common::ListedTorrent>> listing =
      common::ListTorrents(client, {"percentDone", "labels"}, common::ListingForm::kTable);
  if (!listing.ok()) return listing.error();
  const std::vector<common::ListedTorrent> removed = ToRemove(followed, request, listing.value());
  if (!request.dry_run) return common::RemoveListedTorrents(client, removed);
  for (const common::ListedTorrent& torrent : removed)
    util::Log("would remove " + util::Printable(torrent.name));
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
  for (const distros::Distro* distro : request.left_out)
    util::Log(std::string(distro->word) + ": left out: it publishes no torrents from " +
              std::string(distro->ended->from) + " on");

  common::Submission submission{
      .client = &client.value(),
      .mode = request.dry_run ? common::SubmitMode::kDryRun : common::SubmitMode::kAdd,
      .labels = {std::string(kFollowLabel)}};
  std::vector<Followed> followed;
  std::string failed;
  for (const distros::Distro* distro : request.distros) {
    util::Result<Followed> one = FollowOne(*distro, request.line, submission);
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
