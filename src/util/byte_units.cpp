#include "util/byte_units.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace util {

std::string FormatBytes(uint64_t bytes) {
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

std::string FormatRate(uint64_t bytes_per_second) { return FormatBytes(bytes_per_second) + "/s"; }

}  // namespace util
