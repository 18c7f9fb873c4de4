#pragma once

#include <optional>
#include <string>

#include "util/error.h"

namespace command {

// The distribution and release a command line names, read one way: by the
// flag parser (a flag left out is nullopt) or at the fixed positions (no
// release when the vector ends after the distribution).
struct CommandWords {
  std::optional<std::string> distro;
  std::optional<std::string> release;
};

// For remove, which deletes data: the flags must say what the positions say,
// and a release, when given, must not be empty. `remove -relver=12 debian` or
// `remove -- debian` would otherwise remove every release of debian, and so
// would an unset shell variable in `-relver "$RELEASE"`. Nor may it be
// "latest": what that stands for changes under a timer's feet, and the
// release a removal deletes is named, never looked up.
// "*" is no release either: it is what a shell passes on for a glob that
// matched nothing.
util::Error CheckRemoveWords(const CommandWords& flags, const CommandWords& positions);

// For add: the release must be named. An empty one (an unset variable in a
// timer's `-relver "$RELEASE"`) would take every link a page offers, betas
// included, and so would "*".
util::Error CheckAddWords(const CommandWords& flags, const CommandWords& positions);

// The release word that stands for no release: a glob that matched nothing.
inline constexpr const char* kGlobWord = "*";

}  // namespace command
