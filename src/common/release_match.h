#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

// What may stand right after an opening.
enum class AfterOpening {
  kSeparator,     // "-", "_" or the end of the name
  kDashAndDigit,  // "-" and then an ASCII digit ("Leap-15.6", not "Leap-Micro")
};

// Whether the names open with a date: "YYYY-MM-DD-" before the opening
// ("2025-05-13-raspios-bookworm-arm64.img.xz").
enum class Dated { kNo, kYes };

// One way a distribution's torrent names begin, compared without regard to
// ASCII case.
struct Opening {
  std::string_view text;
  AfterOpening after = AfterOpening::kSeparator;
  Dated dated = Dated::kNo;
};

// Whether a torrent belongs to the distribution whose names open with one of
// `openings`. Every image torrent the distributions publish is named that way
// ("Rocky-9.3-x86_64-dvd", "tails-amd64-6.10.img"), while a name that merely
// holds an opening ("Rocky.1976.1080p", "my-nixos-dotfiles") is someone
// else's.
bool IsDistributionTorrent(std::string_view name, std::span<const Opening> openings);

// Whether a torrent name belongs to a distribution's release: it must be the
// distribution's (above). No release (and the empty one) takes every
// release. In a name that opens with a date, the release is the date or its
// beginning up to a "-" (2025-05 holds 2025-05-13). Elsewhere the release
// must stand in the rest of the name as a version of its own: not glued to
// digits after it, nor to digits (or "digit.") before it, so release 8 is not
// found in "x86_64" and 9 is not found in "8.9".
bool NameMatchesRelease(std::string_view name, std::span<const Opening> openings,
                        const std::optional<std::string>& release);

}  // namespace common
