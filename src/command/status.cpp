/*
 * Answers one status request in a straight line: read the flags, open the daemon client, list the
 * torrents, build a report, render it and write it out. A failing step returns its error at once,
 * so nothing reaches standard output before the whole text is ready.
 */
#include "command/status.h"

#include <string>

#include "command/daemon_client.h"
#include "command/status_json.h"
#include "command/status_report.h"
#include "command/status_table.h"
#include "distros/distro_table.h"
#include "util/standard_streams.h"

namespace command {
namespace {

struct StatusRequest {
  const distros::Distro* distro = nullptr;  // none: every distribution
  bool json = false;
};

util::Result<StatusRequest> ReadStatusRequest(const Chosen& chosen) {
  FlagSet flags("status", chosen.flag_exit);
  std::string word;
  StatusRequest request;
  flags.String("distro", &word, "Distro whose torrents to list (default: a row per distro)");
  flags.Bool("json", &request.json, "Print the report as JSON");
  flags.ParseAllOrExit(chosen.words);
  // Asks whether the flag was given rather than whether the word is empty, so an explicit empty
  // value still goes through the lookup and does not quietly become a report on every
  // distribution.
  if (!flags.WasSet("distro")) return request;
  util::Result<const distros::Distro*> distro = distros::LookUpDistro(word);
  if (!distro.ok()) return distro.error();
  request.distro = distro.value();
  return request;
}

}  // namespace

util::Error RunStatus(const Chosen& chosen) {
  util::Result<StatusRequest> request = ReadStatusRequest(chosen);
  if (!request.ok()) return request.error();
  util::Result<transmission::Client> client =
      OpenDaemonClient(http::ProcessEnv, SettingNames::kShown);
  if (!client.ok()) return client.error();
  // A summary needs sums alone; the fuller detail is asked for when the torrents themselves will
  // be shown.
  util::Result<std::vector<common::TorrentStats>> torrents = common::ListTorrentStats(
      client.value(), request.value().distro == nullptr ? common::StatsDetail::kSums
                                                        : common::StatsDetail::kEachTorrent);
  if (!torrents.ok()) return torrents.error();

  const StatusReport report =
      BuildStatusReport(std::move(torrents.value()), request.value().distro);
  std::string text;
  // JSON is tested first, so it covers both kinds of report; the two tables split on whether one
  // distribution was chosen.
  if (request.value().json)
    text = StatusJson(report);
  else if (report.on_one_distribution)
    text = DistroTable(report.distributions.front());
  else
    text = SummaryTable(report);
  return util::WriteStandardOutput(text);
}

}  // namespace command
