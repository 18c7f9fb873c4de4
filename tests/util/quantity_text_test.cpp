/*
 * Pins how sizes, rates and durations are put into words for each form. The rounded form favours a
 * short number and may lose precision, while the exact forms pick a unit that divides the value
 * evenly and fall back to a smaller one otherwise. Durations follow the same exact rule, with the
 * form deciding both the units on offer and how they are written.
 */
#include "util/quantity_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace util {
namespace {

// Binary units, each 1024 times the last; sixteen EiB would already overflow a uint64_t.
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * 1024;
constexpr uint64_t GiB = MiB * 1024;
constexpr uint64_t TiB = GiB * 1024;
constexpr uint64_t PiB = TiB * 1024;
constexpr uint64_t EiB = PiB * 1024;

TEST(SizeTextRounded, FourDigitsAtMostAndOneDecimalBelowTen) {
  struct Case {
    uint64_t bytes;
    const char* shown;
  };
  // The unit is settled after rounding: EiB - PiB / 2 is 1023.5 PiB, which rounds to 1024 and so
  // shows as 1.0 EiB. A decimal appears only while the rounded number is below ten, hence 9.9 GiB
  // but 10 EiB.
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
  for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes, SizeForm::kRounded), c.shown) << c.bytes;
}

TEST(RateText, IsPerSecond) {
  EXPECT_EQ(RateText(0), "0 B/s");
  EXPECT_EQ(RateText(MiB + MiB / 2), "1.5 MiB/s");
  EXPECT_EQ(RateText(std::numeric_limits<uint64_t>::max()), "16 EiB/s");
}

// MiB + KiB is not a whole number of MiB, so it drops to 1025 KiB, and 1000 is not even a whole
// KiB. MiB is the largest unit here, which is why a GiB reads 1024 MiB. Only a count of one takes
// the singular.
TEST(SizeTextExact, InTheLargestWholeUnit) {
  EXPECT_EQ(SizeText(32 * MiB, SizeForm::kExact), "32 MiB");
  EXPECT_EQ(SizeText(64 * KiB, SizeForm::kExact), "64 KiB");
  EXPECT_EQ(SizeText(1000, SizeForm::kExact), "1000 bytes");
  EXPECT_EQ(SizeText(1, SizeForm::kExact), "1 byte");
  EXPECT_EQ(SizeText(0, SizeForm::kExact), "0 bytes");
  EXPECT_EQ(SizeText(4 * KiB, SizeForm::kExact), "4 KiB");
  EXPECT_EQ(SizeText(MiB + KiB, SizeForm::kExact), "1025 KiB");
  // Not rounded, however large.
  EXPECT_EQ(SizeText(GiB, SizeForm::kExact), "1024 MiB");
}

TEST(SizeTextExact, InMiBOrElseBytes) {
  EXPECT_EQ(SizeText(256 * MiB, SizeForm::kExactMiBOrBytes), "256 MiB");
  EXPECT_EQ(SizeText(8 * MiB, SizeForm::kExactMiBOrBytes), "8 MiB");
  // KiB are not among its units.
  EXPECT_EQ(SizeText(64 * KiB, SizeForm::kExactMiBOrBytes), "65536 bytes");
  // 448 KiB is less than one MiB, so it comes out as 448 times 1024 bytes.
  EXPECT_EQ(SizeText(448 * KiB, SizeForm::kExactMiBOrBytes), "458752 bytes");
  EXPECT_EQ(SizeText(100000, SizeForm::kExactMiBOrBytes), "100000 bytes");
  EXPECT_EQ(SizeText(1, SizeForm::kExactMiBOrBytes), "1 byte");
}

// 90 seconds is no whole number of minutes and 1500 ms no whole number of seconds, so each stays
// in the smaller unit. Zero would divide evenly by any unit, yet it has to read 0 ms.
TEST(DurationText, InWordsInTheLargestWholeUnit) {
  using std::chrono::milliseconds;
  EXPECT_EQ(DurationText(std::chrono::minutes(5), DurationForm::kWords), "5 minutes");
  EXPECT_EQ(DurationText(std::chrono::minutes(1), DurationForm::kWords), "1 minute");
  EXPECT_EQ(DurationText(std::chrono::seconds(1), DurationForm::kWords), "1 second");
  EXPECT_EQ(DurationText(std::chrono::seconds(90), DurationForm::kWords), "90 seconds");
  EXPECT_EQ(DurationText(milliseconds(1500), DurationForm::kWords), "1500 ms");
  EXPECT_EQ(DurationText(milliseconds(0), DurationForm::kWords), "0 ms");
}

TEST(DurationText, InSymbolsSecondsOrMilliseconds) {
  using std::chrono::milliseconds;
  EXPECT_EQ(DurationText(std::chrono::seconds(10), DurationForm::kSymbols), "10 s");
  EXPECT_EQ(DurationText(std::chrono::seconds(1), DurationForm::kSymbols), "1 s");
  // No minutes among its units.
  EXPECT_EQ(DurationText(std::chrono::minutes(2), DurationForm::kSymbols), "120 s");
  EXPECT_EQ(DurationText(milliseconds(50), DurationForm::kSymbols), "50 ms");
  EXPECT_EQ(DurationText(milliseconds(1500), DurationForm::kSymbols), "1500 ms");
}

}  // namespace
}  // namespace util
