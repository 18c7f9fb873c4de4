/*
 * Checks the distribution and release words of remove and add, first by direct calls and then
 * through Root with whole command lines. Remove's words are read twice, from the flags and from
 * the positions, and CheckRemoveWords has to refuse them unless both readings match and the
 * release is usable. Each table row holds the exact message expected, so a change of wording in
 * the command shows up here. The Root table then fixes where the check of the words falls among
 * the other errors.
 */
#include "command/command_words.h"

#include <gtest/gtest.h>

#include "command/root.h"
#include "support/case_name.h"

namespace command {
namespace {

using testsupport::PrintTo;

// Takes precedence over the messages about the release itself: a flag of latest against a position
// of 12 gives this one, not kLatest.
constexpr const char* kDisagree =
    "expected -distro NAME -relver VERSION, in that order: the flags and the positions disagree";
constexpr const char* kEmpty = "leave -relver out to remove every release: the release is empty";
constexpr const char* kLatest = "name the release to remove: latest is for adding";
constexpr const char* kGlob = "leave -relver out to remove every release: \"*\" is no release";
// Stands for no error: the tests turn an Error that tests false into the empty string before they
// compare.
constexpr const char* kAgree = "";

struct WordsCase {
  std::string name;
  // Written as {distribution, release}. std::nullopt is a word left out, which differs from a word
  // given as empty text.
  CommandWords flags;
  CommandWords positions;
  std::string error;  // "" when remove may act
};

class RemoveWords : public testing::TestWithParam<WordsCase> {};

// The message is compared even when no error is expected, so a row marked kAgree fails with the
// unwanted message in the output.
TEST_P(RemoveWords, ActsOnlyOnWhatBothReadingsSay) {
  const WordsCase& c = GetParam();
  util::Error error = CheckRemoveWords(c.flags, c.positions);
  EXPECT_EQ(error ? error.message() : "", c.error);
}

// The last argument names the cases. Googletest needs these names to be unique within the suite
// and free of spaces and punctuation, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveWords,
    testing::Values(
        WordsCase{"DistroAndRelease", {"debian", "12"}, {"debian", "12"}, kAgree},
        WordsCase{"DistroAlone", {"debian", std::nullopt}, {"debian", std::nullopt}, kAgree},
        // "*" is what a shell passes on for a glob that matched nothing: only
        // leaving -relver out means every release.
        WordsCase{"GlobWord", {"debian", "*"}, {"debian", "*"}, kGlob},
        WordsCase{"GlobInARelease", {"debian", "12*"}, {"debian", "12*"}, kAgree},
        WordsCase{"NoDistroFlag", {std::nullopt, "12.4.0"}, {"debian", std::nullopt}, kDisagree},
        WordsCase{"NoFlagAtAll", {}, {"debian", std::nullopt}, kDisagree},
        WordsCase{"OtherDistro", {"fedora", std::nullopt}, {"debian", "fedora"}, kDisagree},
        WordsCase{"OtherRelease", {"debian", "13"}, {"debian", "12"}, kDisagree},
        WordsCase{"ReleaseOnlyByPosition", {"debian", std::nullopt}, {"debian", "12"}, kDisagree},
        WordsCase{"ReleaseOnlyByFlag", {"debian", "12"}, {"debian", std::nullopt}, kDisagree},
        // Left out is every release; given as empty text is refused.
        WordsCase{"EmptyRelease", {"debian", ""}, {"debian", ""}, kEmpty},
        WordsCase{
            "EmptyReleaseByPositionOnly", {"debian", std::nullopt}, {"debian", ""}, kDisagree},
        // Case matters, as it does for the distribution word.
        WordsCase{"DistroCase", {"Debian", std::nullopt}, {"debian", std::nullopt}, kDisagree},
        // "latest" names no release to delete; only the word itself is refused.
        WordsCase{"LatestRelease", {"debian", "latest"}, {"debian", "latest"}, kLatest},
        WordsCase{"LatestOnlyByFlag", {"debian", "latest"}, {"debian", "12"}, kDisagree},
        WordsCase{"LatestInOtherCase", {"debian", "Latest"}, {"debian", "Latest"}, kAgree}),
    testsupport::CaseName());

// Add reads its release at its position alone, and refuses one that names
// nothing.
struct AddCase {
  std::string name;
  std::optional<std::string> release;  // at its position
  std::string error;
};

class AddWords : public testing::TestWithParam<AddCase> {};

TEST_P(AddWords, NeedANamedRelease) {
  const AddCase& c = GetParam();
  // The flags' reading is empty although the position names a release. Under remove's rule that
  // would be a disagreement, so the Named row passing without an error shows that add does not
  // compare the two.
  util::Error error = CheckAddWords({}, {.distro = "fedora", .release = c.release});
  EXPECT_EQ(error ? error.message() : "", c.error);
}

// Add is looser than remove: latest is accepted, and so is a lone space, which is neither empty
// nor "*".
INSTANTIATE_TEST_SUITE_P(
    Table, AddWords,
    testing::Values(
        AddCase{"Named", "40", kAgree}, AddCase{"Latest", "latest", kAgree},
        AddCase{"Empty", "", "name the release to add with -relver: the release is empty"},
        AddCase{"Glob", "*", "name the release to add with -relver: \"*\" is no release"},
        AddCase{"Space", " ", kAgree}),
    testsupport::CaseName());

// Root's own errors come first, in their specified order; the check of the
// words comes after them and before anything is read from the environment.
struct RootCase {
  // The whole command line, program name first and sub-command second. The position of each word
  // counts, so adding or dropping one can change which error is expected.
  std::vector<std::string> argv;
  std::string error;
};

class RootOrder : public testing::TestWithParam<RootCase> {};

TEST_P(RootOrder, GivesTheFirstErrorOnly) {
  const Ending end = Root(GetParam().argv);
  // flags() is set when help or a flag error ended the run; these rows must end on a plain error
  // instead.
  EXPECT_FALSE(end.flags());
  // Stops the test when there is no error, so the message below is read only from one that exists.
  ASSERT_TRUE(end.error());
  EXPECT_EQ(end.error().message(), GetParam().error);
}

// With -relver 12 -relver 13 the flags read the last value, 13, while the fixed position after the
// first -relver holds 12, so the readings disagree. An unknown distribution is reported ahead of a
// bad release, as the nosuch rows with an empty release and with latest show. In the escaped rows
// the input holds the real control or bidi character, and the doubled backslash in the expected
// text stands for a visible one. No name generator is passed, so googletest numbers these cases
// and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, RootOrder,
    testing::Values(
        RootCase{{"isoferry", "delete", "-relver=1", "debian"}, "unknown subcommand: delete"},
        RootCase{{"isoferry", "remove"}, "see -h for usage options"},
        RootCase{{"isoferry", "remove", "--", "debian", "x"}, "please enter a release version"},
        RootCase{{"isoferry", "remove", "-relver=1", "nosuch"}, "unknown distro: nosuch"},
        RootCase{{"isoferry", "remove", "-distro", "nosuch", "-relver", ""},
                 "unknown distro: nosuch"},
        RootCase{{"isoferry", "remove", "-relver=12.4.0", "debian"}, kDisagree},
        RootCase{{"isoferry", "remove", "--", "debian"}, kDisagree},
        RootCase{{"isoferry", "remove", "x", "debian"}, kDisagree},
        RootCase{{"isoferry", "remove", "-distro", "debian", "--", "12"}, kDisagree},
        RootCase{{"isoferry", "remove", "-distro", "debian", "-relver", "12", "-relver", "13"},
                 kDisagree},
        RootCase{{"isoferry", "remove", "-distro", "debian", "-distro", "fedora"}, kDisagree},
        RootCase{{"isoferry", "remove", "-distro", "debian", "-relver", ""}, kEmpty},
        RootCase{{"isoferry", "remove", "-distro", "nixos", "-relver", ""}, kEmpty},
        RootCase{{"isoferry", "remove", "-distro", "nosuch", "-relver", "latest"},
                 "unknown distro: nosuch"},
        RootCase{{"isoferry", "remove", "-distro", "rocky", "-relver", "latest"}, kLatest},
        RootCase{{"isoferry", "remove", "-distro", "nixos", "-relver", "latest"}, kLatest},
        RootCase{{"isoferry", "remove", "-distro", "rocky", "-relver", "*"}, kGlob},
        // Words from the command line are shown escaped.
        RootCase{{"isoferry", "del\x1b[2Jete"}, "unknown subcommand: del\\x1b[2Jete"},
        RootCase{{"isoferry", "add", "-distro", "deb\u202eian", "-relver", "1"},
                 "unknown distro: deb\\u202eian"},
        RootCase{{"isoferry", "add", "-distro", "fedora", "-relver", ""},
                 "name the release to add with -relver: the release is empty"},
        RootCase{{"isoferry", "add", "-distro", "nixos", "-relver", "*"},
                 "name the release to add with -relver: \"*\" is no release"}));

}  // namespace
}  // namespace command
