#pragma once

#include <string_view>

#include "util/error.h"

namespace util {

// Keeps the three standard descriptors taken, so that no file or socket the
// run opens later becomes its standard output or error. One that is closed
// at start gets /dev/null opened read-only in its place: reading it finds
// nothing and writing to it fails with EBADF, as on the closed descriptor.
void HoldStandardStreams();

// Writes the whole text to standard output, unbuffered. A failed write is
// the error "writing standard output: REASON".
Error WriteStandardOutput(std::string_view text);

}  // namespace util
