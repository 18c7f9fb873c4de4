#pragma once

#include <span>
#include <string_view>

#include "distros/distro.h"

namespace distros {

// Every distribution, in the order `list` prints them.
std::span<const Distro> AllDistros();

// The row for a distribution word (exact, case-sensitive), or nullptr.
const Distro* FindDistro(std::string_view word);

}  // namespace distros
