// The distribution table: what each word finds, and the record a row builds.

#include "distros/distro_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace distros {
namespace {

// Pins the table's contents from two sides: single rows looked up through FindDistro, and the
// whole list walked through AllDistros. Row cases compare the found row with literals, and record
// cases go on to call that row's NewRecord and check the fields of the result. The expected words,
// markers and count are written out here, not read from the table, so adding a row there breaks
// the count until this file follows.
struct RowCase {
  std::string word;
  std::string name_substr;
  TakesRelease takes_release;
  // GoogleTest finds this by argument-dependent lookup and shows the word for a failing case;
  // without it the struct would be printed as raw bytes.
  friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.word; }
};

class DistroRow : public testing::TestWithParam<RowCase> {};

TEST_P(DistroRow, IsFoundByItsWordWithItsMarker) {
  const RowCase& c = GetParam();
  const Distro* distro = FindDistro(c.word);
  // An ASSERT, since the checks below dereference the pointer: an unknown word ends this case
  // here.
  ASSERT_NE(distro, nullptr);
  EXPECT_EQ(distro->word, c.word);
  // Compares characters; EXPECT_EQ on two C string pointers would compare their addresses.
  EXPECT_STREQ(distro->NameSubstr, c.name_substr.c_str());
  EXPECT_EQ(distro->takes_release, c.takes_release);
  EXPECT_NE(distro->AddNewTorrents, nullptr);
  EXPECT_NE(distro->RemoveOldTorrents, nullptr);
}

// The markers differ in case and form from the words; they are what the
// daemon's torrent names open with.
INSTANTIATE_TEST_SUITE_P(Table, DistroRow,
                         testing::Values(RowCase{"almalinux", "AlmaLinux", TakesRelease::kYes},
                                         RowCase{"debian", "debian", TakesRelease::kYes},
                                         RowCase{"devuan", "devuan", TakesRelease::kYes},
                                         RowCase{"fedora", "Fedora", TakesRelease::kYes},
                                         RowCase{"freebsd", "FreeBSD", TakesRelease::kYes},
                                         RowCase{"kali", "kali-linux", TakesRelease::kYes},
                                         RowCase{"netbsd", "NetBSD", TakesRelease::kYes},
                                         RowCase{"nixos", "nixos", TakesRelease::kNo},
                                         RowCase{"parrot", "Parrot", TakesRelease::kYes},
                                         RowCase{"qubes", "Qubes", TakesRelease::kYes},
                                         RowCase{"rocky", "Rocky", TakesRelease::kYes},
                                         RowCase{"tails", "Tails", TakesRelease::kYes}),
                         [](const testing::TestParamInfo<RowCase>& info) {
                           // The word ends the test's name, as in "/fedora". GoogleTest accepts
                           // only letters, digits and underscores there, so a word with a hyphen
                           // would need converting first.
                           return info.param.word;
                         });

TEST(DistroTable, HoldsTwelveWordsInListOrder) {
  std::vector<std::string> words;
  for (const Distro& distro : AllDistros()) words.emplace_back(distro.word);
  EXPECT_EQ(words.size(), 12u);
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  // is_sorted lets equal neighbours pass, so a repeated word shows only here: twelve rows with one
  // repeat make a set of eleven.
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
}

// Matching is exact and case-sensitive over the whole word.
TEST(DistroTable, FindsNothingForOtherWords) {
  // "kali-linux" and "AlmaLinux" are markers of real rows, so they show that lookup goes by word
  // alone; "fedor" and "fedora40" rule out prefix matches in both directions.
  for (const char* word : {"", "Fedora", "FEDORA", "fedor", "fedora ", " fedora", "fedora40",
                           "kali-linux", "AlmaLinux", "nosuch"})
    EXPECT_EQ(FindDistro(word), nullptr) << '"' << word << '"';
}

struct RecordCase {
  std::string word;
  std::string release;
  // Equals the release given, even "*" or an empty one, unless the row takes none: "24.05" for
  // nixos gives "".
  std::string relver;  // the record's
};

class NewRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(NewRecord, CarriesTheMarkerAndTheReleaseTheRowTakes) {
  const RecordCase& c = GetParam();
  const Distro* distro = FindDistro(c.word);
  ASSERT_NE(distro, nullptr);
  const common::Record record = distro->NewRecord(c.release);
  EXPECT_EQ(record.NameSubstr, distro->NameSubstr);
  EXPECT_EQ(record.Relver, c.relver);
  EXPECT_EQ(record.URL, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewRecord,
    testing::Values(RecordCase{"fedora", "40", "40"}, RecordCase{"debian", "*", "*"},
                    RecordCase{"tails", "", ""}, RecordCase{"rocky", "9.3 x", "9.3 x"},
                    // NixOS always seeds its latest release.
                    RecordCase{"nixos", "24.05", ""}, RecordCase{"nixos", "*", ""}));

}  // namespace
}  // namespace distros
