#include "common/release_match.h"

namespace common {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

bool IsDistributionTorrent(std::string_view name, std::string_view marker) {
  if (name.size() < marker.size()) return false;
  for (size_t i = 0; i < marker.size(); ++i) {
    if (AsciiLower(name[i]) != AsciiLower(marker[i])) return false;
  }
  if (name.size() == marker.size()) return true;
  const char after = name[marker.size()];
  return after == '-' || after == '_';
}

bool NameMatchesRelease(std::string_view name, std::string_view marker, std::string_view release) {
  if (!IsDistributionTorrent(name, marker)) return false;
  if (release.empty() || release == "*") return true;
  // The release is looked for after the marker only, but judged against the
  // whole name, so the separator before it counts as its neighbour.
  for (size_t at = name.find(release, marker.size()); at != std::string_view::npos;
       at = name.find(release, at + 1)) {
    if (StandsAlone(name, at, release.size())) return true;
  }
  return false;
}

}  // namespace common
