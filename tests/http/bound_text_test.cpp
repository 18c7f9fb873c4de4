#include "http/bound_text.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(BoundText, SizesInTheLargestWholeUnit) {
  EXPECT_EQ(SizeText(32 * 1024 * 1024), "32 MiB");
  EXPECT_EQ(SizeText(64 * 1024), "64 KiB");
  EXPECT_EQ(SizeText(1000), "1000 bytes");
  EXPECT_EQ(SizeText(1), "1 byte");
}

TEST(BoundText, DurationsInTheLargestWholeUnit) {
  using std::chrono::milliseconds;
  EXPECT_EQ(DurationText(std::chrono::minutes(5)), "5 minutes");
  EXPECT_EQ(DurationText(std::chrono::seconds(1)), "1 second");
  EXPECT_EQ(DurationText(std::chrono::seconds(90)), "90 seconds");
  EXPECT_EQ(DurationText(milliseconds(1500)), "1500 ms");
}

}  // namespace
}  // namespace http
