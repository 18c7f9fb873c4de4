#include "command/subcommands.h"

#include <array>
#include <cstdio>
#include <string>

#include "command/daemon_client.h"
#include "command/follow.h"
#include "command/latest_release.h"
#include "command/status.h"
#include "distros/distro_table.h"
#include "distros/newest_release.h"
#include "util/standard_streams.h"

namespace command {
namespace {

// The record add works on: the one chosen, or for "latest" the one of the
// newest release of the distribution's release index, which is logged. A
// distribution whose add takes no release has nothing to look up.
util::Result<common::Record> AddRecord(const Chosen& chosen) {
  const distros::Distro& distro = *chosen.distro;
  if (distro.takes_release == distros::TakesRelease::kNo ||
      chosen.record.Relver != distros::kLatestRelease)
    return chosen.record;
  util::Result<std::string> newest = FindLatestRelease(distro, "");
  if (!newest.ok()) return newest.error();
  return distro.NewRecord(newest.value());
}

util::Error RunAdd(const Chosen& chosen) {
  // The settings are read first, as for any other release: a run that cannot
  // reach its daemon fetches nothing.
  util::Result<transmission::Client> client = OpenDaemonClient(http::ProcessEnv);
  if (!client.ok()) return client.error();
  util::Result<common::Record> record = AddRecord(chosen);
  if (!record.ok()) return record.error();
  common::Submission submission{.client = client.value()};
  return chosen.distro->AddNewTorrents(record.value(), submission);
}

util::Error RunRemove(const Chosen& chosen) {
  util::Result<transmission::Client> client = OpenDaemonClient(http::ProcessEnv);
  if (!client.ok()) return client.error();
  return chosen.distro->RemoveOldTorrents(chosen.record, client.value());
}

util::Error RunList(const Chosen&) {
  std::string text = "Supported distributions:\n";
  for (const distros::Distro& distro : distros::AllDistros()) {
    text += "* ";
    text += distro.word;
    text += '\n';
  }
  return util::WriteStandardOutput(text);
}

constexpr std::array kSubcommands = {
    Subcommand{"add", Reading::kDistroAndRelease, "Distro to add torrents for",
               "Release version to add", CheckAddWords, RunAdd},
    // Removal deletes data, so it acts only on what the flags and the
    // positions agree on.
    Subcommand{"remove", Reading::kDistroAndOptionalRelease, "Distro to remove torrents for",
               "Release version to remove", CheckRemoveWords, RunRemove},
    Subcommand{"list", Reading::kNothing, nullptr, nullptr, nullptr, RunList},
    Subcommand{"follow", Reading::kFlagsAlone, nullptr, nullptr, nullptr, RunFollow},
    Subcommand{"status", Reading::kFlagsAlone, nullptr, nullptr, nullptr, RunStatus},
};

}  // namespace

const Subcommand* FindSubcommand(std::string_view word) {
  for (const Subcommand& subcommand : kSubcommands)
    if (subcommand.name == word) return &subcommand;
  return nullptr;
}

}  // namespace command
