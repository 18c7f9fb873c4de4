#pragma once

#include <cstdint>
#include <string>

namespace util {

// A byte count in IEC units, B to EiB, for a reader: at most four digits
// before the unit, one decimal below 10 ("512 B", "1.5 GiB", "512 MiB",
// "1023 KiB"). 64 bits hold less than 16 EiB, so no count needs more.
std::string FormatBytes(uint64_t bytes);

// The same for a rate, per second: "1.5 MiB/s".
std::string FormatRate(uint64_t bytes_per_second);

}  // namespace util
