#pragma once

#include "command/subcommands.h"
#include "util/error.h"

namespace command {

// isoferry status [-distro NAME] [-json]: what the daemon seeds, from one
// torrent-get, on standard output: a row per distribution (or per torrent of
// one distribution), as aligned text or as JSON.
util::Error RunStatus(const Chosen& chosen);

}  // namespace command
