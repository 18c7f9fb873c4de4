#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/subcommand.h"

namespace command {

// Runs the sub-command named by the full argument vector (position 0 is the
// program); the sub-command reads the words after its own as it needs. The
// words -h, --help and help print the usage on standard output instead, and
// --version the program's name and version; with no word at all the run
// ends with an error and the usage after it.
Ending Root(const std::vector<std::string>& argv);

// The top-level usage: a line per sub-command, the daemon's settings a line
// each, and where the manual page is.
std::string Usage();

// The row for a sub-command word (exact, case-sensitive), or nullptr.
const Subcommand* FindSubcommand(std::string_view word);

}  // namespace command
