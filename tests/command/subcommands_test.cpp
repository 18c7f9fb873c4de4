// The sub-command table: what each word finds and how the row reads its words.

#include "command/subcommands.h"

#include <gtest/gtest.h>

#include <string>

namespace command {
namespace {

struct SubcommandCase {
  std::string word;
  Reading reading;
  bool checks_words;  // whether the row refuses some words before it acts
};

class SubcommandRow : public testing::TestWithParam<SubcommandCase> {};

TEST_P(SubcommandRow, IsFoundByItsWordAndReadsItsWords) {
  const SubcommandCase& c = GetParam();
  const Subcommand* subcommand = FindSubcommand(c.word);
  ASSERT_NE(subcommand, nullptr);
  EXPECT_EQ(subcommand->name, c.word);
  EXPECT_EQ(subcommand->reading, c.reading);
  EXPECT_EQ(subcommand->check != nullptr, c.checks_words);
  EXPECT_NE(subcommand->run, nullptr);
  // Only a row that reads the positions has flags, so only it has help texts.
  const bool has_flags = c.reading != Reading::kNothing;
  EXPECT_EQ(subcommand->distro_help != nullptr, has_flags);
  EXPECT_EQ(subcommand->relver_help != nullptr, has_flags);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubcommandRow,
    testing::Values(SubcommandCase{"add", Reading::kDistroAndRelease, true},
                    SubcommandCase{"remove", Reading::kDistroAndOptionalRelease, true},
                    SubcommandCase{"list", Reading::kNothing, false}),
    [](const testing::TestParamInfo<SubcommandCase>& info) { return info.param.word; });

// Remove's check is the one that keeps it from deleting what the flags did
// not name.
TEST(SubcommandRow, RemoveRefusesWordsItsFlagsDidNotSay) {
  const Subcommand* remove = FindSubcommand("remove");
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(remove->check, nullptr);
  EXPECT_TRUE(remove->check({.distro = std::nullopt, .release = "12.4.0"},
                            {.distro = "debian", .release = std::nullopt}));
  EXPECT_FALSE(
      remove->check({.distro = "debian", .release = "12"}, {.distro = "debian", .release = "12"}));
}

TEST(SubcommandTable, FindsNothingForOtherWords) {
  for (const char* word : {"", "ADD", "Add", "help", "-h", "--help", "adds", "rm", "list "})
    EXPECT_EQ(FindSubcommand(word), nullptr) << '"' << word << '"';
}

}  // namespace
}  // namespace command
