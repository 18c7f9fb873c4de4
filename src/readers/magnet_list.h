#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/error.h"

namespace readers {

// Reads up to `size` bytes of a body; 0 at its end.
using ReadFunction = std::function<util::Result<size_t>(char* buffer, size_t size)>;

// Longest line, without its "\n", that is read.
inline constexpr size_t kMaxLineBytes = 65535;

// The magnet links of a list read line by line as it arrives, appended to
// `links`. From each line that holds "magnet:?" the link is taken from there
// to the first space or tab, so text around it never reaches the daemon.
// Reading stops at an overlong line or a read error; the links before it are
// kept, and the error says why the list could not be read to its end.
//
// A list larger than `max_bytes` is refused whole: `links` is left empty and
// the error names the bound. A real list is a few KiB; an endless one of
// short lines would otherwise pile up links in memory, and hand the daemon
// every one of them, for as long as the fetch may last.
util::Error MagnetLinks(const ReadFunction& read, std::vector<std::string>& links,
                        size_t max_bytes);

}  // namespace readers
