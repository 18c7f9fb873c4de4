#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry follow: for each distribution asked, adds its newest release (of
// the line asked) as add does and labels what the daemon added "isoferry",
// then, from one listing of the daemon, removes its torrents of the
// releases that one replaces, once it is complete (at once with -now), but
// never one that carries a label of the user's; -n shows all of it and
// changes nothing. A distribution that fails is logged and the next goes
// on; the run then fails. A failure of the daemon itself ends the run at
// once.
Ending RunFollow(const std::vector<std::string>& argv);

}  // namespace command
