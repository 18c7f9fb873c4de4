#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry add -distro NAME -relver VERSION: finds the release's torrents
// (the newest release, for "latest") and hands each to the daemon.
Ending RunAdd(const std::vector<std::string>& argv);

}  // namespace command
