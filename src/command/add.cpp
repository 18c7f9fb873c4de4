#include "command/add.h"

#include <optional>
#include <string>

#include "command/daemon_client.h"
#include "command/latest_release.h"
#include "command/positional.h"
#include "command/seeding_space.h"
#include "common/release_space.h"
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

// What an add submitted: the release of its torrents (none for a
// distribution that takes none), and how it ended.
struct Added {
  std::optional<std::string> release;
  util::Error ended;
};

// Adds the torrents of the release chosen, or for "latest" those of the
// newest release of the distribution's release index, which is logged. A
// distribution whose add takes no release has nothing to look up.
Added AddChosen(const Positional& chosen, common::Submission& submission) {
  const distros::Distro& distro = *chosen.distro;
  if (distro.takes_release == distros::TakesRelease::kNo ||
      chosen.record.release != distros::kLatestRelease)
    return {chosen.record.release, distros::AddNewTorrents(distro, chosen.record, submission)};
  util::Result<distros::Latest> latest = FindLatestRelease(distro, "");
  if (!latest.ok()) return {std::nullopt, latest.error()};
  return {latest.value().release, AddLatestTorrents(distro, latest.value(), submission)};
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
  util::Result<SeedingSpace> space = ReadSeedingSpace(ProcessVariable, std::nullopt);
  if (!space.ok()) return space.error();
  const distros::Distro& distro = *std::get<Positional>(chosen).distro;
  common::Submission submission{.client = &client.value()};
  submission.download_dir = FolderOf(space.value().folder_pattern, distro.word);
  const std::optional<uint64_t> min_free = space.value().min_free;
  if (!min_free) return AddChosen(std::get<Positional>(chosen), submission).ended;
  // Added paused and labelled pending alone, so that once started they are
  // left as an add without the check leaves them.
  submission.paused = true;
  submission.labels = {std::string(common::kPendingLabel)};
  const Added added = AddChosen(std::get<Positional>(chosen), submission);
  if (added.ended.kind() == util::ErrorKind::kDaemon) return added.ended;
  if (util::Error labelling = common::LabelAdded(submission, 0)) return labelling;
  const std::optional<std::string>& release = added.release;
  if (util::Error starting = common::StartIfRoom(
          submission, 0, std::string(distro.word) + (release ? " " + *release : ""), *min_free))
    return starting;
  return added.ended;
}

}  // namespace command
