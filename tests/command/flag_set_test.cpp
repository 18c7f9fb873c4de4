/*
 * Fixes the behaviour of the flag parser behind the sub-commands. Flags are registered with String
 * or Bool, each bound to a caller's variable, and Parse then writes the values into those
 * variables and reports parsed, help or failed. Words are taken from left to right until one is
 * not a flag, asks for help or is in error. Rest and WasSet describe the latest Parse, so one set
 * can be parsed repeatedly, while Usage needs only the registrations.
 */
#include "command/flag_set.h"

#include <gtest/gtest.h>

namespace command {
namespace {

using Kind = ParseOutcome::Kind;

struct Case {
  std::vector<std::string> words;
  Kind kind;
  // Compared for every outcome, so it must stay empty in the rows for a good parse and for help.
  std::string message;  // for kFailed
  std::string distro;   // values after a successful parse
  std::string relver;
};

class FlagSetParse : public testing::TestWithParam<Case> {};

TEST_P(FlagSetParse, GivesOutcomeAndValues) {
  const Case& c = GetParam();
  // A starting value other than "" shows whether Parse wrote to the variable: after -distro= the
  // distribution is "", while the untouched release still reads "unset".
  std::string distro = "unset", relver = "unset";
  FlagSet fs("add");
  fs.String("distro", &distro, "Distro to add torrents for");
  fs.String("relver", &relver, "Release version to add");
  const ParseOutcome outcome = fs.Parse(c.words);
  EXPECT_EQ(outcome.kind, c.kind);
  EXPECT_EQ(outcome.message, c.message);
  // The values are not compared after help or a failure, since flags ahead of the stopping word
  // may already have been taken.
  if (c.kind == Kind::kParsed) {
    EXPECT_EQ(distro, c.distro);
    EXPECT_EQ(relver, c.relver);
  }
}

// The first = splits name from value, so -distro=a=b gives a=b. In -distro -relver the second word
// is used up as the value, which leaves relver unset. Help ends the parse at once, so the
// undefined -nosuch after -h is not reported. One or two dashes may start a flag, a third is bad
// syntax, and an undefined flag is named without its value, as -x for -x=1.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagSetParse,
    testing::Values(Case{{}, Kind::kParsed, "", "unset", "unset"},
                    Case{{"-distro", "fedora", "-relver", "40"}, Kind::kParsed, "", "fedora", "40"},
                    Case{{"--distro", "fedora", "--relver=40"}, Kind::kParsed, "", "fedora", "40"},
                    Case{{"-distro=fedora", "-relver=40"}, Kind::kParsed, "", "fedora", "40"},
                    Case{{"-distro=", "x"}, Kind::kParsed, "", "", "unset"},
                    Case{{"-distro=a=b"}, Kind::kParsed, "", "a=b", "unset"},
                    // The value is the next word, whatever it looks like.
                    Case{{"-distro", "-relver"}, Kind::kParsed, "", "-relver", "unset"},
                    // The last value wins.
                    Case{{"-distro", "a", "-distro", "b"}, Kind::kParsed, "", "b", "unset"},
                    // The first word that is not a flag ends the parse; later words are left alone.
                    Case{{"x", "-nosuch"}, Kind::kParsed, "", "unset", "unset"},
                    Case{{"-", "-nosuch"}, Kind::kParsed, "", "unset", "unset"},
                    Case{{"--", "-nosuch"}, Kind::kParsed, "", "unset", "unset"},
                    Case{{"-distro", "f", "40", "-nosuch"}, Kind::kParsed, "", "f", "unset"},
                    Case{{"-h"}, Kind::kHelp, "", "", ""},
                    Case{{"--help"}, Kind::kHelp, "", "", ""},
                    Case{{"-help=1"}, Kind::kHelp, "", "", ""},
                    Case{{"-distro", "f", "-h", "-nosuch"}, Kind::kHelp, "", "", ""},
                    Case{{"-x"}, Kind::kFailed, "flag provided but not defined: -x", "", ""},
                    Case{{"-H"}, Kind::kFailed, "flag provided but not defined: -H", "", ""},
                    Case{{"-x=1"}, Kind::kFailed, "flag provided but not defined: -x", "", ""},
                    Case{{"---distro"}, Kind::kFailed, "bad flag syntax: ---distro", "", ""},
                    Case{{"-=x"}, Kind::kFailed, "bad flag syntax: -=x", "", ""},
                    Case{{"--=x"}, Kind::kFailed, "bad flag syntax: --=x", "", ""},
                    Case{{"-distro"}, Kind::kFailed, "flag needs an argument: -distro", "", ""},
                    Case{{"-distro", "f", "-relver"},
                         Kind::kFailed,
                         "flag needs an argument: -relver",
                         "",
                         ""}));

// What is left after the flags, for a sub-command that takes no other word.
TEST(FlagSet, RestHoldsTheWordsAfterTheFlags) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> rest;
  };
  // The -- that ends the flags is dropped from the rest, but a lone - is an ordinary word and
  // stays. Once x has ended the flags, a later -n is kept as a word and no longer sets the switch.
  const Case cases[] = {
      {{}, {}},
      {{"-distro", "f", "-n"}, {}},
      {{"-distro", "f", "x", "-n"}, {"x", "-n"}},
      {{"--", "-n"}, {"-n"}},
      {{"-n", "--"}, {}},
      {{"-", "x"}, {"-", "x"}},
  };
  for (const Case& c : cases) {
    std::string distro;
    bool n = false;
    FlagSet fs("follow");
    fs.String("distro", &distro, "");
    fs.Bool("n", &n, "");
    // Leaves "stale" in the rest first, so the rows that expect nothing would fail if the next
    // Parse added to the old list instead of replacing it.
    EXPECT_EQ(fs.Parse({"-distro", "g", "stale"}).kind, Kind::kParsed);
    EXPECT_EQ(fs.Parse(c.words).kind, Kind::kParsed);
    EXPECT_EQ(fs.Rest(), c.rest) << testing::PrintToString(c.words);
  }
}

TEST(FlagSet, UsageListsFlagsInNameOrder) {
  std::string a, b;
  FlagSet fs("remove");
  // Registered in reverse of name order, so the listing below cannot pass by following the order
  // of registration.
  fs.String("relver", &b, "Release version to remove");
  fs.String("distro", &a, "Distro to remove torrents for");
  EXPECT_EQ(fs.Usage(),
            "Usage of remove:\n"
            "  -distro string\n"
            "    \tDistro to remove torrents for\n"
            "  -relver string\n"
            "    \tRelease version to remove\n");
}

TEST(FlagSet, BooleanFlagTakesNoValueWord) {
  bool list = false;
  FlagSet fs("list");
  fs.Bool("list", &list, "List supported distributions");
  // The word after -list is not taken as its value. A String flag would have consumed it.
  EXPECT_EQ(fs.Parse({"-list", "word"}).kind, Kind::kParsed);
  EXPECT_TRUE(list);
  // A value for a boolean flag has to be joined with =. The variable is still true from the parse
  // above, so this also shows that false is really written.
  EXPECT_EQ(fs.Parse({"-list=false"}).kind, Kind::kParsed);
  EXPECT_FALSE(list);
  EXPECT_EQ(fs.Parse({"-list=maybe"}).message, "invalid boolean value \"maybe\" for -list");
}

// A flag left out and a flag set to "" read the same value; only WasSet
// tells them apart.
TEST(FlagSet, WasSetTellsAnEmptyValueFromNone) {
  struct Case {
    std::vector<std::string> words;
    bool distro_set;
    bool relver_set;
  };
  // In the last row -relver 1 is complete before -distro fails for want of a value, so the failed
  // parse still reports relver as set. Flags that come after -- or after a plain word are not
  // read, so they do not count as set.
  const Case cases[] = {
      {{}, false, false},
      {{"-distro", "f"}, true, false},
      {{"-distro", "f", "-relver", ""}, true, true},
      {{"-distro=", "-relver="}, true, true},
      {{"--", "-distro", "f"}, false, false},
      {{"x", "-relver", "1"}, false, false},
      {{"-relver", "1", "-distro"}, false, true},  // the failed flag is not set
  };
  for (const Case& c : cases) {
    // Declared before the set that is given their addresses, and fresh for each row.
    std::string distro, relver;
    FlagSet fs("remove");
    fs.String("distro", &distro, "");
    fs.String("relver", &relver, "");
    (void)fs.Parse({"-distro", "stale", "-relver", "stale"});  // a parse forgets the last one's
    (void)fs.Parse(c.words);
    EXPECT_EQ(fs.WasSet("distro"), c.distro_set) << testing::PrintToString(c.words);
    EXPECT_EQ(fs.WasSet("relver"), c.relver_set) << testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace command
