/*
 * Pins the text FormatBytes and FormatRate give for byte counts from zero to the largest uint64_t,
 * above all where rounding changes the number of digits or the unit.
 */
#include "util/byte_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace util {
namespace {

// Each unit is 1024 of the one before. EiB is 2 to the 60th, so a uint64_t ends just short of 16
// EiB and no larger unit is needed.
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * 1024;
constexpr uint64_t GiB = MiB * 1024;
constexpr uint64_t TiB = GiB * 1024;
constexpr uint64_t PiB = TiB * 1024;
constexpr uint64_t EiB = PiB * 1024;

TEST(FormatBytes, FourDigitsAtMostAndOneDecimalBelowTen) {
  struct Case {
    uint64_t bytes;
    const char* shown;
  };
  // MiB - 300 is about 1023.7 KiB, which rounds to 1024 and so moves up to 1.0 MiB. 5000 TiB is
  // 4.88 PiB, shown as 4.9.
  const Case cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {KiB, "1.0 KiB"},
      {1536, "1.5 KiB"},
      // 9.96 KiB would show two digits before the point as 10.0.
      {10199, "10 KiB"},
      {1023 * KiB, "1023 KiB"},
      // Rounded up to 1024 KiB, which is the next unit.
      {MiB - 1, "1.0 MiB"},
      {MiB - 300, "1.0 MiB"},
      {512 * MiB, "512 MiB"},
      {GiB + GiB / 2, "1.5 GiB"},
      {9 * GiB + 9 * GiB / 10, "9.9 GiB"},
      {3 * TiB, "3.0 TiB"},
      {1023 * TiB, "1023 TiB"},
      {PiB - 1, "1.0 PiB"},
      {5000 * TiB, "4.9 PiB"},
      {1000 * PiB, "1000 PiB"},
      {EiB - PiB / 2, "1.0 EiB"},
      {EiB + EiB / 2, "1.5 EiB"},
      {10 * EiB, "10 EiB"},
      {std::numeric_limits<uint64_t>::max(), "16 EiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatBytes(c.bytes), c.shown) << c.bytes;
}

TEST(FormatRate, IsPerSecond) {
  EXPECT_EQ(FormatRate(0), "0 B/s");
  EXPECT_EQ(FormatRate(MiB + MiB / 2), "1.5 MiB/s");
  EXPECT_EQ(FormatRate(std::numeric_limits<uint64_t>::max()), "16 EiB/s");
}

}  // namespace
}  // namespace util
