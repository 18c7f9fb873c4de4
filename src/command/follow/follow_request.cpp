/*
 * Turns the words of a follow command line into a FollowRequest, or into the ending the run takes
 * instead. The flags are parsed first, then the distribution names are looked up, and the release
 * line is checked last, so of several mistakes the first in that order is the one reported.
 */
#include "command/follow/follow_request.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "command/command_words.h"
#include "distros/catalog.h"
#include "distros/newest_release.h"

namespace command {
namespace {

// The -distro word that names every distribution.
constexpr std::string_view kEveryDistro = "all";

// The distributions NAMES stands for: "all", or words joined by commas,
// each once, in the order given.
util::Result<std::vector<const distros::Distro*>> ChosenDistros(std::string_view names) {
  std::vector<const distros::Distro*> chosen;
  if (names == kEveryDistro) {
    for (const distros::Distro& distro : distros::Catalog()) chosen.push_back(&distro);
    return chosen;
  }
  size_t start = 0;
  while (true) {
    const size_t comma = names.find(',', start);
    // Without a further comma the count is still huge, and substr cuts it to the end of the text.
    // After a trailing comma start equals the size, which substr accepts, so an empty word is
    // looked up like any other.
    const std::string_view word = names.substr(start, comma - start);
    util::Result<const distros::Distro*> distro = distros::LookUpDistro(word);
    if (!distro.ok()) return distro.error();
    if (std::find(chosen.begin(), chosen.end(), distro.value()) == chosen.end())
      chosen.push_back(distro.value());
    if (comma == std::string_view::npos) break;
    start = comma + 1;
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
  // WasSet tells a missing flag from an empty value: -distro "" passes here and goes on to the
  // lookup as an empty word.
  if (!flags.WasSet("distro")) return Ending(flags.EndWithError("missing flag: -distro"));

  util::Result<std::vector<const distros::Distro*>> chosen = ChosenDistros(names);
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
  // The word for the latest release means the same as no -relver, which an empty line stands for.
  // Clearing has to follow the check for an empty line, which would otherwise refuse it.
  if (request.line == distros::kLatestRelease) request.line.clear();
  return request;
}

}  // namespace command
