#include "command/remove.h"

#include "command/daemon_client.h"
#include "command/positional.h"
#include "common/remove_torrents.h"

namespace command {
namespace {

// Removal deletes data, so it acts only on what the flags and the positions
// agree on.
constexpr PositionalForm kRemoveForm = {
    .name = "remove",
    .distro_help = "Distro to remove torrents for",
    .relver_help = "Release version to remove",
    .release_optional = true,
    .check = CheckRemoveWords,
};

}  // namespace

Ending RunRemove(const std::vector<std::string>& argv) {
  ReadOrEnd<Positional> chosen = ReadPositional(argv, kRemoveForm);
  if (Ending* end = std::get_if<Ending>(&chosen)) return std::move(*end);
  util::Result<transmission::Client> client = OpenDaemonClient(http::ProcessEnv);
  if (!client.ok()) return client.error();
  const Positional& positional = std::get<Positional>(chosen);
  return common::RemoveTorrents(positional.record, client.value());
}

}  // namespace command
