#pragma once

#include <string_view>

namespace readers {

// Whether a file name is a pre-release's: it holds, between separators ("-",
// "_", ".", "~", "/") or at either end, the word alpha, beta, snapshot or rc
// in any case, digits allowed after it ("ubuntu-24.04-beta-desktop-amd64.iso",
// "6.11~RC1", "24.10-snapshot2").
bool IsPreRelease(std::string_view name);

}  // namespace readers
