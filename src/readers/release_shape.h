#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace readers {

// How the release is written inside an index entry or a torrent name.
enum class ReleaseForm {
  kNumbers,   // dot-separated runs of ASCII digits: "9.4", "12.5.0", "40"
  kCodename,  // a run of ASCII lower-case letters: "daedalus"
  kDate,      // a day of the calendar, "YYYY-MM-DD": "2025-05-13"
};

// What may follow the text after the release.
enum class ReleaseRest { kNothing, kAnything };

// The shape of a text that carries a release: the opening, then (when
// `words_between`) any text, then the lead, the release and the closing,
// then the rest. "Fedora-Server-dvd-x86_64-40" is opening "Fedora", words
// between, lead "-", one number, nothing after; "12.5.0/" is three numbers
// closed by "/". A text of any other shape carries no release, so
// pre-releases ("10.0-beta/", "6.11~rc1") and bare majors ("9/") are none.
struct ReleaseShape {
  std::string_view opening = {};
  bool words_between = false;
  std::string_view lead = {};
  ReleaseForm form = ReleaseForm::kNumbers;
  // For numbers: how many parts the version has, and how many of them make
  // the release (0 for all: "24.05.1234" with 2 kept is 24.05).
  unsigned min_parts = 1;
  unsigned max_parts = 1;
  unsigned kept_parts = 0;
  // How many parts are read at the most (0: all), for a version followed
  // by a commit that may begin with digits: "25.05.810656.5b5be50345d4"
  // with 3 read leaves ".5b5be50345d4" to the closing and the rest.
  unsigned read_parts = 0;
  // Whether the last part may end in one lower-case letter, a respin of
  // the release before it ("2025.1c": after 2025.1, before 2025.2).
  bool respin_letter = false;
  std::string_view closing = {};
  ReleaseRest rest = ReleaseRest::kNothing;
  // Whether a text that is a pre-release's (IsPreRelease) carries no
  // release, for a rest that may hold one's word ("-beta-desktop-...").
  bool refuses_pre_releases = false;
  // What the whole text must end with, for a rest of anything: an index
  // whose entries are files counts only its torrents.
  std::string_view ends = {};
};

// How two releases of a distribution compare.
enum class ReleaseOrder {
  // part by part as numbers, a respin's letter after its number: 9.10 > 9.9,
  // 10 > 9.4, 10.0 > 10, 2025.1c > 2025.1
  kNumeric,
  kAlphabetical,  // codenames, which run in alphabetical order, and dates
};

// A date is written "YYYY-MM-DD", ten characters.
inline constexpr size_t kDateLength = 10;

// The day of the calendar a whole text "YYYY-MM-DD" writes, or none (for
// another text, and for a day no calendar has: 2025-02-30).
std::optional<std::chrono::year_month_day> CalendarDay(std::string_view text);

// The release `text` carries under the first of `shapes` it has, or none.
std::optional<std::string> ReadRelease(std::span<const ReleaseShape> shapes, std::string_view text);

std::strong_ordering CompareReleases(ReleaseOrder order, std::string_view a, std::string_view b);

// Whether `release` lies within `line`: its version starts with the line as
// whole parts (line 9 holds 9 and 9.5, not 19.1 nor 90.1; line 2025-05 holds
// 2025-05-13). Every release lies within the empty line.
bool ReleaseWithinLine(std::string_view release, std::string_view line);

}  // namespace readers
