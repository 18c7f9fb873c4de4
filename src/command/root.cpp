/*
 * Turns the first word after the program's name into the run of one sub-command. A single table
 * drives both the lookup and the usage text, so a row added there is found and listed without
 * further changes. Root answers the words that ask about the program itself before it looks in the
 * table, and passes the chosen sub-command the whole argument vector, since the sub-commands count
 * positions from the program's name.
 */
#include "command/root.h"

#include <algorithm>
#include <array>
#include <functional>

#include "command/add.h"
#include "command/check/check.h"
#include "command/daemon_settings.h"
#include "command/follow/follow.h"
#include "command/list.h"
#include "command/remove.h"
#include "command/status/status.h"
#include "readers/get_response.h"
#include "util/standard_streams.h"
#include "util/text_escape.h"

namespace command {
namespace {

// In the order of their words, as the usage lists them.
constexpr std::array kSubcommands = {
    Subcommand{"add", "hands the daemon the torrents of a release", RunAdd},
    Subcommand{"check", "tells what each distribution publishes now; asks no daemon", RunCheck},
    Subcommand{"follow", "adds a distribution's newest release, removes those it replaces",
               RunFollow},
    Subcommand{"list", "prints the words of the distributions", RunList},
    Subcommand{"remove", "removes a distribution's torrents, with their data", RunRemove},
    Subcommand{"status", "shows what the daemon seeds, per distribution", RunStatus},
};
// With greater_equal, adjacent_find stops at the first name that is not below the one after it, so
// "list" before "follow", or "add" twice, fails the build. Reaching the end means the names
// strictly rise.
static_assert(std::ranges::adjacent_find(kSubcommands, std::greater_equal{}, &Subcommand::name) ==
                  kSubcommands.end(),
              "the sub-commands are listed in the order of their words, each once");

// The words before any sub-command's that ask about the program itself.
bool AsksForUsage(std::string_view word) {
  return word == "-h" || word == "--help" || word == "help";
}
constexpr std::string_view kVersionWord = "--version";

}  // namespace

const Subcommand* FindSubcommand(std::string_view word) {
  for (const Subcommand& subcommand : kSubcommands)
    if (subcommand.name == word) return &subcommand;
  return nullptr;
}

std::string Usage() {
  std::string text = "Usage: isoferry SUB-COMMAND [FLAGS]\n\n";
  for (const Subcommand& subcommand : kSubcommands) {
    std::string name(subcommand.name);
    // Pads the name to 9 columns but leaves at least two spaces after it: "add" gets 6 spaces and
    // "follow" 3, while a name of 8 letters would take 10 columns and push its description out of
    // line.
    name.resize(std::max<size_t>(name.size() + 2, 9), ' ');
    text += "  " + name;
    text += subcommand.description;
    text += '\n';
  }
  text +=
      "\nisoferry SUB-COMMAND -h prints the flags of a sub-command, isoferry --version"
      "\nthe version.\n\nThe daemon's settings, which add, remove, follow and status read:\n";
  text += SettingsUsage();
  text +=
      "\nWhere add and follow put each release, and the room they leave:\n"
      "  ISOFERRY_DOWNLOAD_DIR  each distribution's folder, %d standing for its word\n"
      "  ISOFERRY_MIN_FREE      space each folder keeps free (follow: 1G; 0: no check)\n";
  text += "\nThe manual page tells the rest: man isoferry\n";
  return text;
}

Ending Root(const std::vector<std::string>& argv) {
  // This also covers an empty vector, so argv[1] can be read from here on.
  if (argv.size() < 2)
    return Ending::ErrorThen(util::Error::Of("you must pass a sub-command"), Usage());
  if (AsksForUsage(argv[1])) return util::WriteStandardOutput(Usage());
  if (argv[1] == kVersionWord) return util::WriteStandardOutput("isoferry " ISOFERRY_VERSION "\n");
  const Subcommand* subcommand = FindSubcommand(argv[1]);
  if (subcommand == nullptr)
    return util::Error::Of("unknown subcommand: " + util::Printable(argv[1]));
  // One process is one run: a page it has read is not read again.
  const readers::PagesOfRun pages;
  // The pages object outlives this call and is destroyed only once the sub-command has returned
  // its ending.
  return subcommand->run(argv);
}

}  // namespace command
