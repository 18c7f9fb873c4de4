#include "util/quantity_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <span>

namespace util {
namespace {

// A unit of an exact figure: its size in the counted things, and its name
// for one and for several.
struct Unit {
  uint64_t size;
  const char* one;
  const char* many;
};

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

constexpr Unit kExactSizes[] = {{kMiB, "MiB", "MiB"}, {kKiB, "KiB", "KiB"}, {1, "byte", "bytes"}};
constexpr Unit kMiBOrBytes[] = {{kMiB, "MiB", "MiB"}, {1, "byte", "bytes"}};
constexpr Unit kDurationWords[] = {
    {60000, "minute", "minutes"}, {1000, "second", "seconds"}, {1, "ms", "ms"}};
constexpr Unit kDurationSymbols[] = {{1000, "s", "s"}, {1, "ms", "ms"}};

// The count in the first unit that divides it; the last unit, of size 1,
// takes any count, zero among them.
std::string InLargestUnit(uint64_t count, std::span<const Unit> units) {
  for (const Unit& unit : units) {
    if (unit.size != 1 && (count == 0 || count % unit.size != 0)) continue;
    const uint64_t figure = count / unit.size;
    return std::to_string(figure) + " " + (figure == 1 ? unit.one : unit.many);
  }
  return std::to_string(count);  // not reached: every table ends in a unit of size 1
}

std::string Rounded(uint64_t bytes) {
  constexpr std::array<const char*, 7> kUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Rounding must not leave a figure of 1024 or more in any unit but the last.
  while (unit + 1 < kUnits.size() && std::round(value) >= 1024.0) {
    value /= 1024.0;
    ++unit;
  }
  // One decimal only for figures that still show one digit once rounded.
  char text[48];
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

std::string SizeText(uint64_t bytes, SizeForm form) {
  switch (form) {
    case SizeForm::kRounded:
      return Rounded(bytes);
    case SizeForm::kExact:
      return InLargestUnit(bytes, kExactSizes);
    case SizeForm::kExactMiBOrBytes:
      return InLargestUnit(bytes, kMiBOrBytes);
  }
  return Rounded(bytes);
}

std::string RateText(uint64_t bytes_per_second) {
  return SizeText(bytes_per_second, SizeForm::kRounded) + "/s";
}

std::string DurationText(std::chrono::milliseconds duration, DurationForm form) {
  // No bound of this program is negative; one would read as zero.
  const uint64_t ms = duration.count() < 0 ? 0 : static_cast<uint64_t>(duration.count());
  return InLargestUnit(ms, form == DurationForm::kWords ? std::span<const Unit>(kDurationWords)
                                                        : std::span<const Unit>(kDurationSymbols));
}

}  // namespace util
