#include "common/release_match.h"

namespace common {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StandsAlone(std::string_view name, size_t at, size_t length) {
  if (at > 0) {
    const char before = name[at - 1];
    if (IsDigit(before)) return false;
    if (before == '.' && at > 1 && IsDigit(name[at - 2])) return false;
  }
  const size_t end = at + length;
  return end >= name.size() || !IsDigit(name[end]);
}

}  // namespace

bool NameMatchesRelease(std::string_view name, std::string_view marker, std::string_view release) {
  if (name.find(marker) == std::string_view::npos) return false;
  if (release.empty() || release == "*") return true;
  for (size_t at = name.find(release); at != std::string_view::npos;
       at = name.find(release, at + 1)) {
    if (StandsAlone(name, at, release.size())) return true;
  }
  return false;
}

}  // namespace common
