/*
 * Checks one distribution along the path an add takes: its newest release is looked up, the
 * torrent addresses are collected instead of submitted, and the files behind them are fetched. The
 * first error becomes the row's, but the remaining torrents are still tried.
 */
#include "command/check/distro_check.h"

#include <algorithm>

#include "command/latest_release.h"
#include "common/submission.h"
#include "distros/newest_release.h"
#include "http/redaction.h"
#include "readers/torrent_file.h"
#include "util/text_escape.h"

namespace command {

// A magnet link is never fetched, so it has no error and counts as good.
size_t DistroCheck::good() const {
  return static_cast<size_t>(std::count_if(torrents.begin(), torrents.end(),
                                           [](const CheckedTorrent& one) { return !one.error; }));
}

std::string DistroCheck::Result() const {
  if (distro->ended)
    return "ended from " + std::string(distro->ended->from) + ": " +
           std::string(distro->ended->why);
  return error.value_or("ok");
}

bool DistroCheck::Passed() const { return distro->ended || !error; }

DistroCheck CheckDistro(const distros::Distro& distro) {
  // The check keeps a pointer to distro, which must outlive it.
  DistroCheck check{.distro = &distro, .latest = {}, .torrents = {}, .error = {}};
  if (distro.ended) return check;
  util::Result<distros::Latest> latest = distros::NewestRelease(distro, "");
  if (!latest.ok()) {
    check.error = util::Printable(latest.error().message());
    return check;
  }
  check.latest = latest.value().release;
  // What add would hand the daemon, kept instead: no daemon is asked.
  common::Submission found{.client = nullptr, .mode = common::SubmitMode::kCollect};
  // An error here does not return: addresses collected before it are still checked, and it stays
  // the row's error.
  const util::Error finding = AddLatestTorrents(distro, latest.value(), found);
  if (finding) check.error = util::Printable(finding.message());
  for (const std::string& address : found.collected) {
    // Only the reported copy is redacted; the fetch below uses the full address.
    CheckedTorrent torrent{.address = http::RedactPassword(address), .error = {}};
    if (!address.starts_with("magnet:"))
      if (util::Error fetched = readers::FetchTorrentFile(address))
        torrent.error = util::Printable(fetched.message());
    // If the second and third of four torrents fail, the row shows the second's error and 2 good.
    if (!check.error) check.error = torrent.error;
    check.torrents.push_back(std::move(torrent));
  }
  return check;
}

}  // namespace command
