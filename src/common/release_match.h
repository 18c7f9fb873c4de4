#pragma once

#include <string_view>

namespace common {

// Whether a torrent name belongs to a distribution's release. The marker is a
// plain, case-sensitive substring. "*" and the empty release take every
// release; any other release must stand in the name as a version of its own:
// not glued to digits after it, nor to digits (or "digit.") before it, so
// release 8 is not found in "x86_64" and 9 is not found in "8.9".
bool NameMatchesRelease(std::string_view name, std::string_view marker, std::string_view release);

}  // namespace common
