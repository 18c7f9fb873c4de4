// What each catalog row reads from the torrent names of its distribution's
// fixture (tests/distributions.json, the one the end-to-end tests serve):
// the names are the row's and no other row's, the newest release's carry that
// release, and an older release's come before it, as follow retires them.

#include <gtest/gtest.h>

#include <compare>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/release_match.h"
#include "distros/catalog.h"
#include "readers/release_shape.h"

namespace distros {
namespace {

struct FixtureRow {
  std::string word;
  std::optional<std::string> newest;  // none where its torrents ended
  std::string older;
  std::vector<std::string> newest_torrents;
  std::vector<std::string> older_torrents;
};

// A fixture word as a case name: letters, digits and '_' alone.
std::string CaseNameOf(const testing::TestParamInfo<FixtureRow>& info) {
  std::string name = info.param.word;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

void PrintTo(const FixtureRow& row, std::ostream* os) { *os << row.word; }

// Every fixture, in the file's order; a file that cannot be read gives no
// rows, and the suite fails for it (FixturesAreRead).
std::vector<FixtureRow> ReadFixtures() {
  std::ifstream in(std::string(TESTS_DIR) + "/distributions.json");
  const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
  std::vector<FixtureRow> rows;
  if (!file.is_object()) return rows;
  for (const auto& [word, entry] : file.items()) {
    FixtureRow row{word, std::nullopt, entry.at("older").get<std::string>(),
                   entry.at("newest_torrents").get<std::vector<std::string>>(),
                   entry.at("older_torrents").get<std::vector<std::string>>()};
    if (!entry.at("newest").is_null()) row.newest = entry.at("newest").get<std::string>();
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(FixtureRows, FixturesAreRead) { EXPECT_FALSE(ReadFixtures().empty()); }

// Each case skips a fixture word the catalog does not know yet:
// e2e.test_fixtures fails for it, naming it.
class FixtureRowTest : public testing::TestWithParam<FixtureRow> {
 protected:
  const Distro* Row() const { return FindDistro(GetParam().word); }
};

TEST_P(FixtureRowTest, TheNamesAreTheRowsAndNoOtherRows) {
  const Distro* row = Row();
  if (row == nullptr) GTEST_SKIP() << GetParam().word << " has no catalog row";
  std::vector<std::string> names = GetParam().newest_torrents;
  names.insert(names.end(), GetParam().older_torrents.begin(), GetParam().older_torrents.end());
  for (const std::string& name : names) {
    EXPECT_TRUE(common::IsDistributionTorrent(name, row->openings)) << name;
    for (const Distro& other : Catalog()) {
      if (&other == row) continue;
      EXPECT_FALSE(common::IsDistributionTorrent(name, other.openings))
          << name << " is " << other.word << "'s too";
    }
  }
}

TEST_P(FixtureRowTest, TheNewestTorrentsCarryTheNewestRelease) {
  const Distro* row = Row();
  if (row == nullptr) GTEST_SKIP() << GetParam().word << " has no catalog row";
  if (!GetParam().newest) GTEST_SKIP() << GetParam().word << " ended its torrents";
  const std::string& newest = *GetParam().newest;
  for (const std::string& name : GetParam().newest_torrents) {
    EXPECT_TRUE(common::NameMatchesRelease(name, row->openings, newest)) << name;
    const std::optional<std::string> release = readers::ReadRelease(row->releases.in_names, name);
    ASSERT_TRUE(release.has_value()) << name;
    EXPECT_EQ(row->CompareReleases(*release, newest), std::strong_ordering::equal)
        << name << " carries " << *release;
  }
}

TEST_P(FixtureRowTest, TheOlderTorrentsComeBeforeTheNewest) {
  const Distro* row = Row();
  if (row == nullptr) GTEST_SKIP() << GetParam().word << " has no catalog row";
  for (const std::string& name : GetParam().older_torrents) {
    EXPECT_TRUE(common::NameMatchesRelease(name, row->openings, GetParam().older)) << name;
    if (!GetParam().newest) continue;
    EXPECT_FALSE(common::NameMatchesRelease(name, row->openings, *GetParam().newest)) << name;
    const std::optional<std::string> release = readers::ReadRelease(row->releases.in_names, name);
    ASSERT_TRUE(release.has_value()) << name;
    EXPECT_EQ(row->CompareReleases(*release, *GetParam().newest), std::strong_ordering::less)
        << name << " carries " << *release;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRowTest, testing::ValuesIn(ReadFixtures()), CaseNameOf);

}  // namespace
}  // namespace distros
