/*
 * Checks two steps that turn user settings into a place and a reserve for downloads.
 * ReadSeedingSpace gets its variables through a lookup callback, so the cases feed it from a map
 * and the process environment plays no part. It hands back the folder pattern with its escapes
 * still in place, or an error whose text is compared whole. FolderOf then puts a distribution's
 * word into such a pattern. The two are tested apart, each by its own table, and share no state.
 */
#include "command/seeding_space.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "support/case_name.h"

namespace command {
namespace {

using testsupport::PrintTo;

// What a run's two variables read as: a folder pattern and a reserve, or
// the error that names the variable.
struct SpaceCase {
  std::string name;
  std::map<std::string, std::string> set;  // the variables set, empty ones included
  // The reserve that holds when ISOFERRY_MIN_FREE is unset: absent in the row for add, 1 GiB in
  // the row for follow. A value that is set replaces it, and a bad one is an error, not a fall
  // back to this default.
  std::optional<uint64_t> default_min_free;
  // Compared as written: "%d" and "%%" must come back unexpanded, since FolderOf still has to tell
  // them apart.
  std::string pattern;
  // In bytes. No value means no check at all, which is also how a set "0" or "0G" reads, even over
  // a default.
  std::optional<uint64_t> min_free;
  // When this is not empty, the test returns before it looks at pattern and min_free, so the
  // values such rows give for those two have no effect.
  std::string error;  // empty when the values are good
};

class SpaceReading : public testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceReading, ReadsOrNamesTheVariable) {
  const SpaceCase& c = GetParam();
  // The callback must keep unset apart from empty: an unset folder is good and gives an empty
  // pattern, while an empty one is an error. That is why a missing key gives nullopt and not an
  // empty string.
  const util::Result<SeedingSpace> space = ReadSeedingSpace(
      [&](const char* name) -> std::optional<std::string> {
        const auto it = c.set.find(name);
        if (it == c.set.end()) return std::nullopt;
        return it->second;
      },
      c.default_min_free);
  if (!c.error.empty()) {
    // ASSERT and not EXPECT, so that a reading that wrongly succeeds ends the test here, before
    // error() is asked of a result that has none.
    ASSERT_FALSE(space.ok());
    EXPECT_EQ(space.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(space.ok()) << space.error().message();
  EXPECT_EQ(space.value().folder_pattern, c.pattern);
  EXPECT_EQ(space.value().min_free, c.min_free);
}

// 64 bits wide from the start, so that products in the table do not overflow: 20 * kG is
// 21474836480, past what 32 bits hold.
constexpr uint64_t kG = uint64_t{1} << 30;
const char* const kDir = "ISOFERRY_DOWNLOAD_DIR";
const char* const kMin = "ISOFERRY_MIN_FREE";

// The size limits sit on either side of 2^64. 16777215T is (2^24 - 1) * 2^40, the largest whole T
// that fits; 16777216T is exactly 2^64 and must be refused, not wrap to 0 and so turn the check
// off. 18446744073709551616 is 2^64 again, too large before any suffix. Escapes pair from the
// left: in "/%%%x" the first two signs are one escape, so the error quotes "%x", and a last lone
// sign is quoted as "%".
INSTANTIATE_TEST_SUITE_P(
    Table, SpaceReading,
    testing::Values(
        SpaceCase{"NeitherSetForAdd", {}, std::nullopt, "", std::nullopt, ""},
        SpaceCase{"NeitherSetForFollow", {}, kG, "", kG, ""},
        SpaceCase{
            "Pattern", {{kDir, "/srv/seed/%d"}}, std::nullopt, "/srv/seed/%d", std::nullopt, ""},
        SpaceCase{"PercentKept",
                  {{kDir, "/srv/100%%/%d"}},
                  std::nullopt,
                  "/srv/100%%/%d",
                  std::nullopt,
                  ""},
        SpaceCase{"Bytes", {{kMin, "4096"}}, kG, "", 4096, ""},
        SpaceCase{"Kilo", {{kMin, "3K"}}, std::nullopt, "", 3 * 1024, ""},
        SpaceCase{"Mega", {{kMin, "5M"}}, std::nullopt, "", 5 * 1024 * 1024, ""},
        SpaceCase{"Giga", {{kMin, "20G"}}, std::nullopt, "", 20 * kG, ""},
        SpaceCase{"Tera", {{kMin, "2T"}}, std::nullopt, "", 2048 * kG, ""},
        SpaceCase{"LargestTera",
                  {{kMin, "16777215T"}},
                  std::nullopt,
                  "",
                  uint64_t{16777215} * 1024 * kG,
                  ""},
        SpaceCase{"ZeroTurnsTheCheckOff", {{kMin, "0"}}, kG, "", std::nullopt, ""},
        SpaceCase{"ZeroGigaToo", {{kMin, "0G"}}, kG, "", std::nullopt, ""},
        SpaceCase{"EmptyFolder",
                  {{kDir, ""}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: empty: leave it unset for the daemon's own download "
                  "folder"},
        SpaceCase{"RelativeFolder",
                  {{kDir, "seed/%d"}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"seed/%d\": not an absolute path"},
        SpaceCase{"UnknownEscape",
                  {{kDir, "/srv/%s"}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"/srv/%s\": unknown escape \"%s\": only %d and %% "
                  "are known"},
        SpaceCase{"PercentLast",
                  {{kDir, "/srv/%d%"}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"/srv/%d%\": unknown escape \"%\": only %d and %% "
                  "are known"},
        SpaceCase{"EscapeAfterPercentPercent",
                  {{kDir, "/%%%x"}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"/%%%x\": unknown escape \"%x\": only %d and %% are "
                  "known"},
        SpaceCase{"FolderEscaped",
                  {{kDir, "srv\x1b[2J"}},
                  std::nullopt,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"srv\\x1b[2J\": not an absolute path"},
        SpaceCase{"EmptySize",
                  {{kMin, ""}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"SuffixAlone",
                  {{kMin, "G"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"G\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"LowerCase",
                  {{kMin, "20g"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"20g\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"TwoLetters",
                  {{kMin, "20GB"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"20GB\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"Negative",
                  {{kMin, "-1"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"-1\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"Fraction",
                  {{kMin, "1.5G"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"1.5G\": not a size: bytes, or a number with K, M, G or T "
                  "after it"},
        SpaceCase{"PastSixtyFourBits",
                  {{kMin, "18446744073709551616"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"18446744073709551616\": not a size: bytes, or a number "
                  "with K, M, G or T after it"},
        SpaceCase{"SuffixPastSixtyFourBits",
                  {{kMin, "16777216T"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_MIN_FREE: \"16777216T\": not a size: bytes, or a number with K, M, G "
                  "or T after it"},
        // The folder is read first, so its error comes first.
        SpaceCase{"BothBad",
                  {{kDir, "x"}, {kMin, "x"}},
                  kG,
                  "",
                  std::nullopt,
                  "ISOFERRY_DOWNLOAD_DIR: \"x\": not an absolute path"}),
    testsupport::CaseName());

struct FolderCase {
  std::string name;
  // Either empty, as when the variable is unset, or absolute with known escapes only: what
  // ReadSeedingSpace lets through. FolderOf's handling of other patterns is not pinned here.
  std::string pattern;
  std::string folder;  // of the distribution "rocky"
};

class FolderMaking : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderMaking, PutsTheWordForEachEscape) {
  EXPECT_EQ(FolderOf(GetParam().pattern, "rocky"), GetParam().folder);
}

// The last two rows need a single pass from left to right. "/srv/%%d" gives "%" for the pair and
// then a plain "d"; replacing "%%" first and "%d" after would yield "/srv/rocky", and the other
// order "/srv/%rocky". In "/srv/%%%d" the pair gives "%" and the "%d" left over gives the word.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderMaking,
    testing::Values(FolderCase{"None", "", ""}, FolderCase{"Plain", "/srv/seed", "/srv/seed"},
                    FolderCase{"Word", "/srv/seed/%d", "/srv/seed/rocky"},
                    FolderCase{"Twice", "/srv/%d/%d-iso", "/srv/rocky/rocky-iso"},
                    FolderCase{"Percent", "/srv/100%%", "/srv/100%"},
                    FolderCase{"PercentThenD", "/srv/%%d", "/srv/%d"},
                    FolderCase{"PercentPercentThenWord", "/srv/%%%d", "/srv/%rocky"}),
    testsupport::CaseName());

}  // namespace
}  // namespace command
