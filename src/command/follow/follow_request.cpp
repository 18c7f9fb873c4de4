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

// What follow's help says after its flags: the variables of the space its
// releases take, which the flags do not set.
constexpr std::string_view kSpaceHelp =
    "\nEnvironment:\n"
    "  ISOFERRY_DOWNLOAD_DIR  folder of each distribution's torrents: an absolute path in\n"
    "                         which %d stands for the distribution and %% for %\n"
    "                         (default: the daemon's own download folder)\n"
    "  ISOFERRY_MIN_FREE      space each folder keeps free: bytes, or a number with K, M,\n"
    "                         G or T after it (default 1G; 0: no check)\n"
    "\n"
    "A new release is added paused and started only where its folders have the space\n"
    "left to download and the reserve; otherwise it is removed again and nothing of its\n"
    "distribution is retired. A timer that seeds to /srv/seed/DISTRO and keeps 20 GiB\n"
    "free runs:\n"
    "  ISOFERRY_DOWNLOAD_DIR=/srv/seed/%d ISOFERRY_MIN_FREE=20G isoferry follow -distro all\n";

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
  if (std::optional<FlagEnd> end = flags.ParseAllOrEnd(words)) {
    if (end->status == 0) end->text += kSpaceHelp;
    return Ending(std::move(*end));
  }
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
