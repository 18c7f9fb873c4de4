#include "util/logger.h"

#include <gtest/gtest.h>

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(Logger, PrefixPadsEveryField) {
  EXPECT_EQ(util::LogPrefix(At(2026, 1, 2, 3, 4, 5)), "2026/01/02 03:04:05 ");
  EXPECT_EQ(util::LogPrefix(At(999, 12, 31, 23, 59, 59)), "0999/12/31 23:59:59 ");
}

TEST(Logger, ProgressLineGetsOneNewline) {
  const std::tm t = At(2026, 12, 20, 21, 5, 0);
  EXPECT_EQ(util::FormatLogLine(t, "x added"), "2026/12/20 21:05:00 x added\n");
  EXPECT_EQ(util::FormatLogLine(t, "x added\n"), "2026/12/20 21:05:00 x added\n");
  EXPECT_EQ(util::FormatLogLine(t, ""), "2026/12/20 21:05:00 \n");
}

TEST(Logger, FatalLineAlwaysAddsANewline) {
  const std::tm t = At(2026, 12, 20, 21, 5, 0);
  EXPECT_EQ(util::FormatFatalLine(t, "boom"), "2026/12/20 21:05:00 boom\n");
  EXPECT_EQ(util::FormatFatalLine(t, "Error: 404 404 Not Found\n"),
            "2026/12/20 21:05:00 Error: 404 404 Not Found\n\n");
}

}  // namespace
