// The sub-command table: each word finds its row, no other word finds one,
// each row is a line of the top-level usage, and the flags of add and remove
// end the run as values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/root.h"

namespace command {
namespace {

TEST(SubcommandTable, FindsEachRowByItsWord) {
  for (const char* word : {"add", "remove", "list", "follow", "status", "check"}) {
    const Subcommand* subcommand = FindSubcommand(word);
    ASSERT_NE(subcommand, nullptr) << word;
    EXPECT_EQ(subcommand->name, word);
    EXPECT_NE(subcommand->run, nullptr);
    // Its line of the usage: the word in a column, then what it does.
    std::string line = "\n  " + std::string(subcommand->name);
    line.resize(12, ' ');
    line += std::string(subcommand->description) + "\n";
    EXPECT_FALSE(subcommand->description.empty()) << word;
    EXPECT_NE(Usage().find(line), std::string::npos) << word;
  }
}

// With no word (not even the program's own name) the run ends with its
// error, and the usage follows it.
TEST(SubcommandTable, NoWordIsAnErrorThenTheUsage) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{}, std::vector<std::string>{"isoferry"}}) {
    const Ending ending = Root(argv);
    ASSERT_TRUE(ending.error()) << argv.size();
    EXPECT_EQ(ending.error().message(), "you must pass a sub-command");
    EXPECT_EQ(ending.then(), Usage());
    EXPECT_FALSE(ending.flags());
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
