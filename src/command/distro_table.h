#pragma once

#include <optional>
#include <string_view>

#include "command/distro.h"

namespace command {

// The record for a distribution word (exact, case-sensitive), built with the
// release, or nothing for an unknown word.
std::optional<Distro> MakeDistro(std::string_view word, const std::string& release);

}  // namespace command
