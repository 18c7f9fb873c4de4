#pragma once

#include <span>
#include <string_view>

#include "distros/distro.h"
#include "util/error.h"

namespace distros {

// Every distribution, in the order `list` prints them.
std::span<const Distro> AllDistros();

// The row for a distribution word (exact, case-sensitive), or nullptr.
const Distro* FindDistro(std::string_view word);

// FindDistro for a word of a flag's value: none is the error "unknown
// distro: WORD", the word made printable ("" for an empty one).
util::Result<const Distro*> LookUpDistro(std::string_view word);

}  // namespace distros
