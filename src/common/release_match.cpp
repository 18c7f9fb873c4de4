/*
 * Decides from a torrent's name alone whether it belongs to a distribution, and to one release of
 * it. Both public tests try the openings in turn and accept on the first that fits. OpeningEnd
 * checks the date when the opening wants one, then the text, then what follows it, and answers the
 * position past the opening, from which NameMatchesRelease searches for an undated release.
 */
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
  // Only a digit after the match refuses it; a dot does not, so release 9 is found in "Rocky-9.3".
  return end >= name.size() || !IsDigit(name[end]);
}

// "YYYY-MM-DD", as digits and dashes only.
constexpr std::string_view kDateShape = "dddd-dd-dd";

bool OpensWithDate(std::string_view name) {
  // The name must be longer than the ten characters of the shape, which keeps the read of index 10
  // in range.
  if (name.size() <= kDateShape.size() || name[kDateShape.size()] != '-') return false;
  for (size_t i = 0; i < kDateShape.size(); ++i)
    if (kDateShape[i] == 'd' ? !IsDigit(name[i]) : name[i] != kDateShape[i]) return false;
  return true;
}

bool OpensWithText(std::string_view name, std::string_view text) {
  if (name.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiLower(name[i]) != AsciiLower(text[i])) return false;
  return true;
}

bool AfterFits(std::string_view rest, AfterOpening after) {
  if (after == AfterOpening::kDashAndDigit)
    return rest.size() >= 2 && rest[0] == '-' && IsDigit(rest[1]);
  return rest.empty() || rest[0] == '-' || rest[0] == '_';
}

// Where the name's opening ends, past its date when it has one; none when the
// name does not open so.
std::optional<size_t> OpeningEnd(std::string_view name, const Opening& opening) {
  const size_t start = opening.dated == Dated::kYes ? kDateShape.size() + 1 : 0;
  if (opening.dated == Dated::kYes && !OpensWithDate(name)) return std::nullopt;
  // OpensWithDate has shown at least 11 characters by now; substr would throw for a start past the
  // end.
  const std::string_view rest = name.substr(start);
  if (!OpensWithText(rest, opening.text) ||
      !AfterFits(rest.substr(opening.text.size()), opening.after))
    return std::nullopt;
  return start + opening.text.size();
}

bool DateMatchesRelease(std::string_view date, std::string_view release) {
  // A release as long as the date equals it or is no prefix of it, so the index stays within the
  // date. "2025-05" meets '-' at 7 and matches; "2025-0" meets '5' at 6 and does not.
  return date == release || (date.starts_with(release) && date[release.size()] == '-');
}

bool NameHoldsRelease(std::string_view name, size_t from, std::string_view release) {
  // The release is looked for after the opening only, but judged against the
  // whole name, so the separator before it counts as its neighbour.
  for (size_t at = name.find(release, from); at != std::string_view::npos;
       at = name.find(release, at + 1)) {
    // A refused occurrence does not end the search: for release 8 in "x86_64-8" the first 8 is
    // glued to a 6, the last one stands alone.
    if (StandsAlone(name, at, release.size())) return true;
  }
  return false;
}

}  // namespace

bool IsDistributionTorrent(std::string_view name, std::span<const Opening> openings) {
  for (const Opening& opening : openings)
    if (OpeningEnd(name, opening)) return true;
  return false;
}

bool NameMatchesRelease(std::string_view name, std::span<const Opening> openings,
                        const std::optional<std::string>& release) {
  for (const Opening& opening : openings) {
    const std::optional<size_t> end = OpeningEnd(name, opening);
    if (!end) continue;
    if (!release || release->empty()) return true;
    if (opening.dated == Dated::kYes
            ? DateMatchesRelease(name.substr(0, kDateShape.size()), *release)
            : NameHoldsRelease(name, *end, *release))
      return true;
  }
  return false;
}

}  // namespace common
