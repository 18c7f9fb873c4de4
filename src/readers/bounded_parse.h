#pragma once

#include <gumbo.h>

#include <string_view>

#include "readers/parse_arena.h"

namespace readers {

// Parses `html` (NUL bytes included) with every allocation made in `arena`.
// Null when the arena's budget or deadline ran out during the parse (the
// deadline holds whatever the parser does; see parse_watchdog.h), or when no
// timer could be had to keep the deadline; nothing of the partial tree may
// then be read. The tree lives exactly as long as the arena
// and is never handed to gumbo_destroy_output, whose free recurses once per
// level of the tree.
const GumboOutput* ParseInArena(ParseArena& arena, std::string_view html) noexcept;

}  // namespace readers
