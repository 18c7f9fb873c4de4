#pragma once

#include <string>
#include <vector>

#include "command/flag_set.h"
#include "util/error.h"

namespace command {

// Runs the sub-command named by the full argument vector (position 0 is the
// program). The distribution and the release are read at fixed positions 3
// and 5, whatever the flags say; the flags are only checked.
// `flag_exit` ends the process after the flag parser has printed help or an
// error.
util::Error Root(const std::vector<std::string>& argv, ExitFunction flag_exit = &std::exit);

}  // namespace command
