#include "command/add.h"

#include <optional>
#include <string>

#include "command/daemon_client.h"
#include "command/latest_release.h"
#include "command/positional.h"
#include "distros/newest_release.h"
#include "distros/sources.h"

namespace command {
namespace {

constexpr PositionalForm kAddForm = {
    .name = "add",
    .distro_help = "Distro to add torrents for",
    .relver_help = "Release version to add",
    .release_optional = false,
    .check = CheckAddWords,
};

// Adds the torrents of the release chosen, or for "latest" those of the
// newest release of the distribution's release index, which is logged. A
// distribution whose add takes no release has nothing to look up.
util::Error AddChosen(const Positional& chosen, common::Submission& submission) {
  const distros::Distro& distro = *chosen.distro;
  if (distro.takes_release == distros::TakesRelease::kNo ||
      chosen.record.release != distros::kLatestRelease)
    return distros::AddNewTorrents(distro, chosen.record, submission);
  util::Result<distros::Latest> latest = FindLatestRelease(distro, "");
  if (!latest.ok()) return latest.error();
  return AddLatestTorrents(distro, latest.value(), submission);
}

// A distribution that ended its torrents has none for its newest release,
// nor for one at or after its end: such an add is refused before anything
// is read or fetched.
util::Error RefuseEnded(const Positional& chosen) {
  const distros::Distro& distro = *chosen.distro;
  const std::optional<std::string>& release = chosen.record.release;
  if (!distro.ended || !release) return util::Error::Ok();
  if (*release == distros::kLatestRelease || distro.EndedBy(*release)) return distro.EndedError();
  return util::Error::Ok();
}

}  // namespace

Ending RunAdd(const std::vector<std::string>& argv) {
  ReadOrEnd<Positional> chosen = ReadPositional(argv, kAddForm);
  if (Ending* end = std::get_if<Ending>(&chosen)) return std::move(*end);
  if (util::Error ended = RefuseEnded(std::get<Positional>(chosen))) return ended;
  // The settings are read first, as for any other release: a run that cannot
  // reach its daemon fetches nothing.
  util::Result<transmission::Client> client = OpenDaemonClient(http::ProcessEnv);
  if (!client.ok()) return client.error();
  common::Submission submission{.client = &client.value()};
  return AddChosen(std::get<Positional>(chosen), submission);
}

}  // namespace command
