#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/release_match.h"

namespace common {

// What one run asks of a distribution: how its torrent names open, and the
// release as typed, or none for every release (and for a distribution that
// takes none).
struct Record {
  std::span<const Opening> openings;
  std::optional<std::string> release;
};

}  // namespace common
