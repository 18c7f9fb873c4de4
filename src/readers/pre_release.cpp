/*
 * Cuts the name at each separator and looks each piece up in a fixed word list, without its
 * trailing digits and in lower case; the first match decides.
 */
#include "readers/pre_release.h"

#include <algorithm>
#include <string>

namespace readers {
namespace {

constexpr std::string_view kSeparators = "-_.~/";
constexpr std::string_view kPreReleaseWords[] = {"alpha", "beta", "snapshot", "rc"};

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A word of a pre-release, with any run of digits after it.
bool IsPreReleaseWord(std::string_view word) {
  // "RC1" gives index 1, so "RC" is compared; an empty or all-digit piece gives npos.
  const size_t digits = word.find_last_not_of("0123456789");
  if (digits == std::string_view::npos) return false;
  const std::string letters = AsciiLower(word.substr(0, digits + 1));
  for (std::string_view pre : kPreReleaseWords)
    if (letters == pre) return true;
  return false;
}

}  // namespace

bool IsPreRelease(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    // Without the min, npos + 1 would wrap start to 0 and the loop would never end.
    const size_t end = std::min(name.find_first_of(kSeparators, start), name.size());
    if (IsPreReleaseWord(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace readers
