/*
 * Reports what the daemon holds, as a text table or as JSON. RunStatus reads the flags before it
 * opens the client, feeds the torrents one by one into a tally, turns the tally into a report and
 * writes that. Choosing one distribution changes the detail asked for, whether folders are looked
 * at, and which table is built.
 */
#include "command/status/status.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "command/daemon_client.h"
#include "command/status/status_json.h"
#include "command/status/status_report.h"
#include "command/status/status_table.h"
#include "common/release_space.h"
#include "common/torrent_stats.h"
#include "distros/catalog.h"
#include "util/standard_streams.h"

namespace command {
namespace {

struct StatusRequest {
  const distros::Distro* distro = nullptr;  // none: every distribution
  bool json = false;
};

ReadOrEnd<StatusRequest> ReadStatusRequest(const std::vector<std::string>& words) {
  FlagSet flags("status");
  std::string word;
  StatusRequest request;
  flags.String("distro", &word, "Distro whose torrents to list (default: a row per distro)");
  flags.Bool("json", &request.json, "Print the report as JSON");
  if (std::optional<FlagEnd> end = flags.ParseAllOrEnd(words)) return Ending(std::move(*end));
  // Goes by whether the flag was given, not by whether the word is empty, so an explicit empty
  // name is looked up like any other instead of meaning every distribution.
  if (!flags.WasSet("distro")) return request;
  util::Result<const distros::Distro*> distro = distros::LookUpDistro(word);
  if (!distro.ok()) return Ending(distro.error());
  request.distro = distro.value();
  return request;
}

// Whether the torrents listed show their folders: those of the
// distribution are in more than one, or in one other than the daemon's own
// download folder, which only then is asked for. Torrents the daemon gives
// no folder have none to show.
util::Result<bool> FolderShown(transmission::Client& client, const DistroShare& share) {
  std::set<std::string> folders;
  for (const common::TorrentStats& torrent : share.torrents)
    if (!torrent.download_dir.empty()) folders.insert(torrent.download_dir);
  // No folder gives false and several give true, both without a request to the daemon. A single
  // folder is compared with the daemon's own as plain text, so "/data" and "/data/" would count as
  // different.
  if (folders.size() != 1) return folders.size() > 1;
  util::Result<std::string> own = common::DaemonDownloadDir(client);
  if (!own.ok()) return own.error();
  return *folders.begin() != own.value();
}

}  // namespace

Ending RunStatus(const std::vector<std::string>& argv) {
  // Skips the program's name and the sub-command's word, so argv must hold at least two words;
  // Root calls this only when it does.
  ReadOrEnd<StatusRequest> read =
      ReadStatusRequest(std::vector<std::string>(argv.begin() + 2, argv.end()));
  if (Ending* end = std::get_if<Ending>(&read)) return std::move(*end);
  const StatusRequest& request = std::get<StatusRequest>(read);
  util::Result<transmission::Client> client =
      OpenDaemonClient(http::ProcessEnv, SettingNames::kShown);
  if (!client.ok()) return client.error();
  StatusTally tally(request.distro);
  // The first callback takes over each torrent. The second replaces the tally with an empty one
  // for the same distribution, so nothing counted before that call reaches the report.
  if (util::Error failed = common::ReadTorrentStats(
          client.value(),
          request.distro == nullptr ? common::StatsDetail::kSums
                                    : common::StatsDetail::kEachTorrent,
          [&](common::TorrentStats&& torrent) { tally.Count(std::move(torrent)); },
          [&] { tally = StatusTally(request.distro); }))
    return failed;

  // The tally is given up here, so all counting has to be finished, and a failed read has already
  // returned.
  StatusReport report = std::move(tally).Report();
  // Taking front() here and for the table relies on such a report holding at least one share.
  if (report.on_one_distribution) {
    util::Result<bool> shown = FolderShown(client.value(), report.distributions.front());
    if (!shown.ok()) return shown.error();
    report.folder_shown = shown.value();
  }
  if (request.json) return WriteStatusJson(report, util::WriteStandardOutput);
  const util::TextTable table = report.on_one_distribution
                                    ? DistroTable(report.distributions.front(), report.folder_shown)
                                    : SummaryTable(report);
  return table.Write(util::WriteStandardOutput);
}

}  // namespace command
