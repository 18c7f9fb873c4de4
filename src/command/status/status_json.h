#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "command/status/status_report.h"
#include "util/error.h"

namespace command {

// The report as one JSON document for scripts, ending in a newline:
// {"distributions": [...], "other": {...}, "total": {...}}, each entry with
// its counts in bytes and whole numbers, keys always in the same order; an
// entry that lists torrents (a report on one distribution) holds them under
// "torrent_list". Text the daemon sent that is no valid UTF-8 has each bad
// sequence replaced by U+FFFD. Laid out as nlohmann's dump(2).
//
// The document is made a value at a time (a torrent's figures, then each of
// its labels) and handed to `write` in pieces of some KiB, so that no string
// or object holds it whole however many torrents and labels the daemon
// lists; the first error of `write` ends it and is returned.
util::Error WriteStatusJson(const StatusReport& report,
                            const std::function<util::Error(std::string_view)>& write);
// The same document as one string.
std::string StatusJson(const StatusReport& report);

}  // namespace command
