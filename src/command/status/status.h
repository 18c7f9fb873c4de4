#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry status [-distro NAME] [-json]: what the daemon seeds, from one
// torrent-get, on standard output: a row per distribution (or per torrent of
// one distribution), as aligned text or as JSON.
Ending RunStatus(const std::vector<std::string>& argv);

}  // namespace command
