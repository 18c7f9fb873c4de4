#pragma once

#include <string>
#include <vector>

#include "command/flag_set.h"
#include "util/error.h"

namespace command {

// Runs the sub-command named by the full argument vector (position 0 is the
// program). A sub-command that reads its own flags (follow) gets every word
// after its name. For add and remove, the distribution and the release are
// read at fixed positions 3 and 5; for add the flags are only checked,
// remove also refuses to act when its flags read other words than the
// positions give, or an empty release.
// `flag_exit` ends the process after the flag parser has printed help or an
// error.
util::Error Root(const std::vector<std::string>& argv, ExitFunction flag_exit = &std::exit);

}  // namespace command
