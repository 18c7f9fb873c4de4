#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry remove -distro NAME [-relver VERSION]: removes the distribution's
// torrents of the release (of every release, without one) with their data.
Ending RunRemove(const std::vector<std::string>& argv);

}  // namespace command
