#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace util {

// Every size and duration a message or a table shows is written here.

// How a size is written.
enum class SizeForm {
  // A figure for a reader, rounded: IEC units B to EiB, at most four digits
  // before the unit, one decimal below 10 ("512 B", "1.5 GiB", "512 MiB",
  // "1023 KiB"). 64 bits hold less than 16 EiB, so no count needs more.
  kRounded,
  // A bound, exact, in the largest of MiB, KiB and bytes that divides it:
  // "32 MiB", "64 KiB", "1000 bytes", "1 byte".
  kExact,
  // A bound, exact, in MiB where they divide it and in bytes otherwise:
  // "256 MiB", "65536 bytes".
  kExactMiBOrBytes,
};

std::string SizeText(uint64_t bytes, SizeForm form);

// A rate per second, rounded as kRounded: "1.5 MiB/s".
std::string RateText(uint64_t bytes_per_second);

// How a duration is written; either form is exact, in the largest of its
// units that divides the duration.
enum class DurationForm {
  kWords,    // minutes, seconds or ms: "5 minutes", "1 second", "1500 ms"
  kSymbols,  // s or ms: "10 s", "90 s", "1500 ms"
};

std::string DurationText(std::chrono::milliseconds duration, DurationForm form);

}  // namespace util
