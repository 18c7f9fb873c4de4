/*
 * Checks the layout of log text for fixed times built by At, so no result depends on the clock.
 * FormatLine is first held to literal strings and then serves as the reference for the blocks of
 * many lines. Errors run through one parameterised test, whose cases spell out the whole expected
 * line, newlines included.
 */
#include "util/logger.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

// std::tm counts years from 1900 and months from 0, so 2026 and 1 are stored as 126 and 0. The
// weekday and day of the year stay zero.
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
  // A year below 1000 gives a negative tm_year, here -901, and must still print as four digits.
  EXPECT_EQ(util::LogPrefix(At(999, 12, 31, 23, 59, 59)), "0999/12/31 23:59:59 ");
}

TEST(Logger, ProgressLineGetsOneNewline) {
  const std::tm t = At(2026, 12, 20, 21, 5, 0);
  EXPECT_EQ(util::FormatLine(t, "x added"), "2026/12/20 21:05:00 x added\n");
  // An empty message still gets its line, and the space that ends the prefix stays.
  EXPECT_EQ(util::FormatLine(t, ""), "2026/12/20 21:05:00 \n");
}

// The blocks ForEachLineBlock hands on, in order.
std::vector<std::string> LineBlocks(const std::tm& t, std::span<const std::string> messages) {
  std::vector<std::string> blocks;
  util::ForEachLineBlock(t, messages, [&](const std::string& block) { blocks.push_back(block); });
  return blocks;
}

// Many lines leave in few writes, each of whole lines, in their order.
TEST(Logger, ManyLinesGoInFewBlocksOfWholeLines) {
  const std::tm t = At(2026, 12, 20, 21, 5, 0);
  std::vector<std::string> messages;
  for (int i = 0; i < 10'000; ++i) messages.push_back("torrent-" + std::to_string(i) + " removed");
  const std::vector<std::string> blocks = LineBlocks(t, messages);
  // The lines come to about 400 KB, so ten blocks at most means a thousand lines or more in a
  // block on average.
  EXPECT_LE(blocks.size(), 10u);
  std::string whole;
  for (const std::string& block : blocks) {
    EXPECT_EQ(block.back(), '\n');
    whole += block;
  }
  std::string expected;
  for (const std::string& message : messages) expected += util::FormatLine(t, message);
  EXPECT_EQ(whole, expected);

  // Without messages the callback is not called at all, not even with an empty block.
  EXPECT_EQ(LineBlocks(t, {}), std::vector<std::string>());
  EXPECT_EQ(LineBlocks(t, std::vector<std::string>{"x removed"}),
            std::vector<std::string>{"2026/12/20 21:05:00 x removed\n"});
}

struct FatalCase {
  std::string name;
  util::Error error;
  std::string line;
};

class LoggerFatal : public testing::TestWithParam<FatalCase> {};

TEST_P(LoggerFatal, LaysOutTheErrorAsItsTrailerSays) {
  EXPECT_EQ(util::FormatFatal(At(2026, 12, 20, 21, 5, 0), GetParam().error), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LoggerFatal,
    testing::Values(
        FatalCase{"Plain", util::Error::Of("boom"), "2026/12/20 21:05:00 boom\n"},
        // A message specified to end in its own newline: an empty line follows.
        FatalCase{"BlankLine",
                  util::Error::Of("Error: 404 404 Not Found", util::Trailer::kBlankLine),
                  "2026/12/20 21:05:00 Error: 404 404 Not Found\n\n"},
        // A wrapper's words go in front; the trailer stays the wrapped error's.
        FatalCase{
            "Wrapped",
            util::Error::Of("Error: 404 404 Not Found", util::Trailer::kBlankLine).Wrap("outer: "),
            "2026/12/20 21:05:00 outer: Error: 404 404 Not Found\n\n"},
        FatalCase{"WrappedPlain", util::Error::Of("boom").Wrap("outer: "),
                  "2026/12/20 21:05:00 outer: boom\n"}),
    testsupport::CaseName());

TEST(LoggerFatal, SuccessWrappedStaysSuccess) {
  // Wrapping adds words only to a failure; an Ok error must still test false afterwards, or
  // callers that wrap every result would report success as an error.
  const util::Error ok = util::Error::Ok().Wrap("outer: ");
  EXPECT_FALSE(ok);
}

}  // namespace
