/*
 * Finds a distribution's newest release and submits its torrents. The result of FindLatestRelease
 * goes on to AddLatestTorrents, which thereby reuses addresses it already carries.
 */
#include "command/latest_release.h"

#include "distros/sources.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace command {

util::Result<distros::Latest> FindLatestRelease(const distros::Distro& distro,
                                                std::string_view line) {
  util::Result<distros::Latest> newest = distros::NewestRelease(distro, line);
  if (!newest.ok()) return newest.error();
  std::string text = std::string(distro.word) + ": latest release ";
  if (!line.empty()) text += "of line " + util::Printable(line) + " ";
  util::Log(text + "is " + util::Printable(newest.value().release));
  return newest;
}

util::Error AddLatestTorrents(const distros::Distro& distro, const distros::Latest& latest,
                              common::Submission& submission) {
  // Without torrents in the result, only the release is known, so a new record is made for it and
  // AddNewTorrents does the finding; otherwise the addresses go straight to the submission.
  if (!latest.torrents)
    return distros::AddNewTorrents(distro, distro.NewRecord(latest.release), submission);
  return common::SubmitFound(submission, latest.torrents->addresses, latest.release,
                             latest.torrents->where);
}

}  // namespace command
