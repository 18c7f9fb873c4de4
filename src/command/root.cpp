#include "command/root.h"

#include <array>

#include "command/add.h"
#include "command/check/check.h"
#include "command/follow/follow.h"
#include "command/list.h"
#include "command/remove.h"
#include "command/status/status.h"
#include "readers/get_response.h"
#include "util/text_escape.h"

namespace command {
namespace {

constexpr std::array kSubcommands = {
    Subcommand{"add", RunAdd},       Subcommand{"remove", RunRemove}, Subcommand{"list", RunList},
    Subcommand{"follow", RunFollow}, Subcommand{"status", RunStatus}, Subcommand{"check", RunCheck},
};

}  // namespace

const Subcommand* FindSubcommand(std::string_view word) {
  for (const Subcommand& subcommand : kSubcommands)
    if (subcommand.name == word) return &subcommand;
  return nullptr;
}

Ending Root(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return util::Error::Of("you must pass a sub-command");
  const Subcommand* subcommand = FindSubcommand(argv[1]);
  if (subcommand == nullptr)
    return util::Error::Of("unknown subcommand: " + util::Printable(argv[1]));
  // One process is one run: a page it has read is not read again.
  const readers::PagesOfRun pages;
  return subcommand->run(argv);
}

}  // namespace command
