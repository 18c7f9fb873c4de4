// The sub-command table: each word finds its row, no other word finds one,
// and the flags of add and remove end the run as values.

#include <gtest/gtest.h>

#include <string>

#include "command/root.h"

namespace command {
namespace {

TEST(SubcommandTable, FindsEachRowByItsWord) {
  for (const char* word : {"add", "remove", "list", "follow", "status"}) {
    const Subcommand* subcommand = FindSubcommand(word);
    ASSERT_NE(subcommand, nullptr) << word;
    EXPECT_EQ(subcommand->name, word);
    EXPECT_NE(subcommand->run, nullptr);
  }
}

TEST(SubcommandTable, FindsNothingForOtherWords) {
  for (const char* word : {"", "ADD", "Add", "help", "-h", "--help", "adds", "rm", "list "})
    EXPECT_EQ(FindSubcommand(word), nullptr) << '"' << word << '"';
}

// Help reads no further (an unknown distribution after it is never looked
// up); a flag error comes before the positions' own errors.
TEST(SubcommandTable, PositionalFlagsEndTheRunAsValues) {
  const Ending help = Root({"isoferry", "remove", "-h", "nosuch"});
  ASSERT_TRUE(help.flags());
  EXPECT_EQ(help.flags()->status, 0);
  EXPECT_EQ(help.flags()->text.rfind("Usage of remove:\n", 0), 0u);
  const Ending failed = Root({"isoferry", "add", "-x", "fedora"});
  ASSERT_TRUE(failed.flags());
  EXPECT_EQ(failed.flags()->status, 2);
  EXPECT_EQ(failed.flags()->text.rfind("flag provided but not defined: -x\nUsage of add:\n", 0),
            0u);
}

}  // namespace
}  // namespace command
