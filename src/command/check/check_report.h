#pragma once

#include <string>
#include <vector>

#include "command/check/distro_check.h"

namespace command {

// The rows as aligned text: DISTRO, LATEST ("-" when none was found),
// TORRENTS (good/found, "-" before any was looked for) and RESULT.
std::string CheckTable(const std::vector<DistroCheck>& checks);

// The rows as one JSON document, ending in a newline:
// {"distributions": [{"distro", "latest", "good", "found", "result",
// "torrents": [{"address", "result"}]}]}, "latest" null when none was found.
std::string CheckJson(const std::vector<DistroCheck>& checks);

}  // namespace command
