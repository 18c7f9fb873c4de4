#pragma once

#include <string_view>

namespace common {

// Whether a torrent belongs to the distribution whose marker is `marker`: the
// name opens with the marker, compared without regard to ASCII case, and the
// marker is followed by "-", "_" or the end of the name. Every image torrent
// the distributions publish is named that way ("Rocky-9.3-x86_64-dvd",
// "tails-amd64-6.10.img"), while a name that merely holds the marker
// ("Rocky.1976.1080p", "my-nixos-dotfiles") is someone else's.
bool IsDistributionTorrent(std::string_view name, std::string_view marker);

// Whether a torrent name belongs to a distribution's release: it must be the
// distribution's (above). "*" and the empty release take every release; any
// other release must stand in the rest of the name as a version of its own:
// not glued to digits after it, nor to digits (or "digit.") before it, so
// release 8 is not found in "x86_64" and 9 is not found in "8.9".
bool NameMatchesRelease(std::string_view name, std::string_view marker, std::string_view release);

}  // namespace common
