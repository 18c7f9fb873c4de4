#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"

namespace command {

// isoferry list: the word of every distribution on standard output; it reads
// no other word and no setting.
Ending RunList(const std::vector<std::string>& argv);

}  // namespace command
