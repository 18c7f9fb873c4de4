#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/subcommand.h"

namespace command {

// Runs the sub-command named by the full argument vector (position 0 is the
// program); the sub-command reads the words after its own as it needs.
Ending Root(const std::vector<std::string>& argv);

// The row for a sub-command word (exact, case-sensitive), or nullptr.
const Subcommand* FindSubcommand(std::string_view word);

}  // namespace command
