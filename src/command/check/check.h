#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry check [-distro all|NAME[,NAME...]] [-json]: for each
// distribution, in the order of list, what add -relver latest would find
// now, and whether each torrent address answers with a torrent. Reads no
// daemon setting and sends the daemon nothing. A line per distribution on
// standard error as it goes, then the report on standard output; status 0
// when every row is ok or ended, 1 otherwise.
Ending RunCheck(const std::vector<std::string>& argv);

}  // namespace command
