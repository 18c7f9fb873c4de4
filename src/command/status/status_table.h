#pragma once

#include "command/status/status_report.h"
#include "util/text_table.h"

namespace command {

// The report as aligned text for a terminal or a pipe, without colour.
// Summary: a header, a row per distribution, "other" when the daemon holds
// torrents of none, and "total". For a report on one distribution: a row per
// torrent (its labels under one that has any, then the daemon's error text
// under one in error, or its warning under one warned), then its total.
// Torrent names, labels, error texts and warnings are outside text, shown
// printable.
util::TextTable SummaryTable(const StatusReport& report);
util::TextTable DistroTable(const DistroShare& share, bool folder_shown = false);

}  // namespace command
