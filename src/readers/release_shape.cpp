/*
 * Takes a release out of a text by trying shapes in order, and compares releases once read.
 * ReadRelease tests the whole text against a shape's filters, ReadWithShape strips the opening and
 * finds the lead, and ReadFromLead picks the reader for the form and checks what follows. A
 * mismatch comes back as nullopt and moves the search on to the next lead or shape.
 * CompareReleases works on the dot-separated parts of two such strings. No state is kept between
 * calls.
 */
#include "readers/release_shape.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "readers/pre_release.h"

namespace readers {
namespace {

// Plain ASCII ranges: the locale plays no part, and a negative char simply fails, where
// std::isdigit would be undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The release at the start of `text` in the shape's form, and where it ends.
struct Reading {
  std::string release;
  // Can exceed release.size(), since ReadNumbers may read parts that it does not keep.
  size_t end = 0;
};

std::optional<Reading> ReadCodename(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && IsLower(text[end])) ++end;
  // The run is taken whole, so a closing that begins with a lowercase letter can never match after
  // it.
  if (end == 0) return std::nullopt;
  return Reading{std::string(text.substr(0, end)), end};
}

std::optional<Reading> ReadDate(std::string_view text) {
  if (!CalendarDay(text.substr(0, std::min(text.size(), kDateLength)))) return std::nullopt;
  return Reading{std::string(text.substr(0, kDateLength)), kDateLength};
}

// All the dot-separated number parts at the start of `text`: a version with
// more parts than the shape allows is another shape, not a release cut short.
std::optional<Reading> ReadNumbers(const ReleaseShape& shape, std::string_view text) {
  size_t end = 0;
  // Trails `end` once kept_parts is passed: with kept_parts 2, "12.5.0" gives the release "12.5"
  // but an end of 6, so the closing is looked for after the "0".
  size_t kept_end = 0;
  unsigned parts = 0;
  while (end < text.size() && IsDigit(text[end])) {
    while (end < text.size() && IsDigit(text[end])) ++end;
    ++parts;
    if (shape.kept_parts == 0 || parts <= shape.kept_parts) kept_end = end;
    // Stops before the dot is consumed: with read_parts 2, "24.04.1" ends at 5 and leaves ".1" for
    // the closing. A read_parts of 0 never stops the loop.
    if (parts == shape.read_parts) break;
    // A dot counts only with a digit behind it, so "6.11.tar" ends at 4 and ".tar" is left over.
    if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) ++end;
  }
  if (parts < shape.min_parts || parts > shape.max_parts) return std::nullopt;
  // One letter, not the start of a word ("2025.1c-", not "2025.1rc1-").
  if (shape.respin_letter && end < text.size() && IsLower(text[end]) &&
      (end + 1 == text.size() || !IsLower(text[end + 1])) && kept_end == end)
    kept_end = ++end;
  return Reading{std::string(text.substr(0, kept_end)), end};
}

// The release when the shape's lead starts exactly at `text`.
std::optional<std::string> ReadFromLead(const ReleaseShape& shape, std::string_view text) {
  if (!text.starts_with(shape.lead)) return std::nullopt;
  text.remove_prefix(shape.lead.size());
  std::optional<Reading> reading = shape.form == ReleaseForm::kCodename ? ReadCodename(text)
                                   : shape.form == ReleaseForm::kDate   ? ReadDate(text)
                                                                        : ReadNumbers(shape, text);
  if (!reading) return std::nullopt;
  const std::string_view after = text.substr(reading->end);
  if (!after.starts_with(shape.closing)) return std::nullopt;
  if (shape.rest == ReleaseRest::kNothing && after.size() != shape.closing.size())
    return std::nullopt;
  return std::move(reading->release);
}

std::optional<std::string> ReadWithShape(const ReleaseShape& shape, std::string_view text) {
  if (!text.starts_with(shape.opening)) return std::nullopt;
  text.remove_prefix(shape.opening.size());
  if (!shape.words_between) return ReadFromLead(shape, text);
  // A lead that fails is not final: with the lead "-", "live-server-24.04" fails at "server" and
  // is tried again at "24.04".
  for (size_t at = text.find(shape.lead); at != std::string_view::npos;
       at = text.find(shape.lead, at + 1))
    if (std::optional<std::string> release = ReadFromLead(shape, text.substr(at))) return release;
  return std::nullopt;
}

std::vector<std::string_view> Parts(std::string_view release) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = release.find('.', start);
    // At the last part `dot` is npos and the count is larger than what remains, which substr cuts
    // to the end. An empty release gives one empty part.
    parts.push_back(release.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Runs of digits of any length, compared as the numbers they write.
std::strong_ordering CompareNumbers(std::string_view a, std::string_view b) {
  // Without leading zeros the longer run is the larger number, so nothing is converted and nothing
  // can overflow. "04" equals "4", and a run of zeros becomes empty.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// Two parts of versions: their numbers, then what follows them (a respin's
// letter), a part without it first.
std::strong_ordering CompareParts(std::string_view a, std::string_view b) {
  const size_t a_digits = std::min(a.find_first_not_of("0123456789"), a.size());
  const size_t b_digits = std::min(b.find_first_not_of("0123456789"), b.size());
  if (const std::strong_ordering number =
          CompareNumbers(a.substr(0, a_digits), b.substr(0, b_digits));
      number != 0)
    return number;
  // Reached only when the numbers are equal: "1" sorts before "1c", and both before "2".
  return a.substr(a_digits).compare(b.substr(b_digits)) <=> 0;
}

}  // namespace

std::optional<std::chrono::year_month_day> CalendarDay(std::string_view text) {
  constexpr std::string_view kForm = "dddd-dd-dd";
  if (text.size() != kForm.size()) return std::nullopt;
  for (size_t i = 0; i < kForm.size(); ++i)
    if (kForm[i] == 'd' ? !IsDigit(text[i]) : text[i] != kForm[i]) return std::nullopt;
  const auto number = [&](size_t at, size_t size) {
    unsigned value = 0;
    for (size_t i = at; i < at + size; ++i)
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
  };
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(number(0, 4))),
                                        std::chrono::month(number(5, 2)),
                                        std::chrono::day(number(8, 2))};
  // The digits can fit the form and still name no day, as in "2023-02-29".
  if (!day.ok()) return std::nullopt;
  return day;
}

std::optional<std::string> ReadRelease(std::span<const ReleaseShape> shapes,
                                       std::string_view text) {
  // The order of the shapes matters, as the first that reads a release wins.
  for (const ReleaseShape& shape : shapes) {
    if (shape.refuses_pre_releases && IsPreRelease(text)) continue;
    // The ending is tested but not removed, so the closing and rest checks still see it.
    if (!text.ends_with(shape.ends)) continue;
    if (std::optional<std::string> release = ReadWithShape(shape, text)) return release;
  }
  return std::nullopt;
}

std::strong_ordering CompareReleases(ReleaseOrder order, std::string_view a, std::string_view b) {
  if (order == ReleaseOrder::kAlphabetical) return a.compare(b) <=> 0;
  const std::vector<std::string_view> left = Parts(a);
  const std::vector<std::string_view> right = Parts(b);
  for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    if (const std::strong_ordering part = CompareParts(left[i], right[i]); part != 0) return part;
  // With all shared parts equal, the shorter goes first: "24.04" before "24.04.1".
  return left.size() <=> right.size();
}

bool ReleaseWithinLine(std::string_view release, std::string_view line) {
  if (line.empty()) return true;
  if (!release.starts_with(line)) return false;
  // The line must stop at a boundary: "24.04" holds "24.04.1" but not "24.041". The size test
  // comes first, which keeps the index in range.
  return release.size() == line.size() || release[line.size()] == '.' ||
         release[line.size()] == '-';
}

}  // namespace readers
