#pragma once

#include <string>

#include "command/status/status_report.h"

namespace command {

// The report as one JSON document for scripts, ending in a newline:
// {"distributions": [...], "other": {...}, "total": {...}}, each entry with
// its counts in bytes and whole numbers, keys always in the same order; an
// entry that lists torrents (a report on one distribution) holds them under
// "torrent_list". Text the daemon sent that is no valid UTF-8 has each bad
// sequence replaced by U+FFFD.
std::string StatusJson(const StatusReport& report);

}  // namespace command
