#include "command/follow/follow_request.h"

#include <optional>
#include <string_view>

#include "command/command_words.h"
#include "distros/catalog.h"
#include "distros/newest_release.h"

namespace command {
namespace {

// The distributions NAMES stands for (LookUpDistros), but those that ended
// their torrents: "all" leaves them out, to `left_out`; a word that names
// one is refused.
util::Result<std::vector<const distros::Distro*>> ChosenDistros(
    std::string_view names, std::vector<const distros::Distro*>& left_out) {
  util::Result<std::vector<const distros::Distro*>> named = distros::LookUpDistros(names);
  if (!named.ok()) return named.error();
  std::vector<const distros::Distro*> chosen;
  for (const distros::Distro* distro : named.value()) {
    if (!distro->ended)
      chosen.push_back(distro);
    else if (names == distros::kEveryDistro)
      left_out.push_back(distro);
    else
      return distro->EndedError();
  }
  return chosen;
}

}  // namespace

ReadOrEnd<FollowRequest> ReadFollowRequest(const std::vector<std::string>& words) {
  FlagSet flags("follow");
  std::string names;
  FollowRequest request;
  flags.String("distro", &names, "Distros to follow: a name, names joined by commas, or all");
  flags.String("relver", &request.line,
               "Release line to follow, such as 9 (default: the latest release)");
  flags.Bool("n", &request.dry_run,
             "Dry run: log what would be added and removed, and change nothing");
  flags.Bool("now", &request.remove_now,
             "Remove replaced releases at once, without waiting for the new release to complete");
  if (std::optional<FlagEnd> end = flags.ParseAllOrEnd(words)) return Ending(std::move(*end));
  if (!flags.WasSet("distro")) return Ending(flags.EndWithError("missing flag: -distro"));

  util::Result<std::vector<const distros::Distro*>> chosen = ChosenDistros(names, request.left_out);
  if (!chosen.ok()) return Ending(chosen.error());
  request.distros = std::move(chosen.value());
  // An unset variable in `-relver "$LINE"` would otherwise follow the newest
  // release of every line, and retire all the others.
  if (flags.WasSet("relver") && request.line.empty())
    return Ending(
        util::Error::Of("leave -relver out to follow the latest release: the line is empty"));
  if (request.line == kGlobWord)
    return Ending(
        util::Error::Of("leave -relver out to follow the latest release: \"*\" is no line"));
  if (request.line == distros::kLatestRelease) request.line.clear();
  return request;
}

}  // namespace command
