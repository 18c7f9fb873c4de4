#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace command {

// Runs the sub-command named by the full argument vector (position 0 is the
// program). The distribution and the release are read at fixed positions 3
// and 5, whatever the flags say; the flags are only checked.
util::Error Root(const std::vector<std::string>& argv);

}  // namespace command
