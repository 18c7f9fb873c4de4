/*
 * Runs IsPreRelease over a table of file and directory names, each row as its own test.
 */
#include "readers/pre_release.h"

#include <gtest/gtest.h>

#include <string>

namespace readers {
namespace {

struct NameCase {
  std::string name;
  bool pre_release;
};

class PreReleaseName : public testing::TestWithParam<NameCase> {};

TEST_P(PreReleaseName, IsAPreReleaseByAWordBetweenSeparators) {
  // NameCase has no printer, so gtest would show a failing row as raw bytes; the streamed name
  // identifies it.
  EXPECT_EQ(IsPreRelease(GetParam().name), GetParam().pre_release) << GetParam().name;
}

// The true rows show that capitals are accepted, that digits may follow the word ("snapshot2",
// "RC1") and that the name's start or end bounds it too ("beta"). Among the false ones, "1rc" has
// its digit in front, and the space in "beta 1.iso" is no separator.
INSTANTIATE_TEST_SUITE_P(
    Table, PreReleaseName,
    testing::Values(NameCase{"ubuntu-24.04-beta-desktop-amd64.iso.torrent", true},
                    NameCase{"ubuntu-24.10-snapshot2-desktop-amd64.iso.torrent", true},
                    NameCase{"ubuntu-25.04-Alpha-live-server-amd64.iso.torrent", true},
                    NameCase{"tails-amd64-6.11~RC1.img.torrent", true},
                    NameCase{"NetBSD-10.1_RC1/", true}, NameCase{"beta", true},
                    NameCase{"rc1.iso", true}, NameCase{"x/alpha", true},
                    NameCase{"ubuntu-24.04.1-desktop-amd64.iso.torrent", false},
                    NameCase{"ubuntu-24.04.1-live-server-amd64.iso.torrent", false},
                    // The word must stand alone between separators.
                    NameCase{"betamax-1.0.iso", false}, NameCase{"orc-1.0.iso", false},
                    NameCase{"src-1.0.iso", false}, NameCase{"rcx-1.iso", false},
                    NameCase{"1rc-1.iso", false}, NameCase{"beta 1.iso", false},
                    NameCase{"", false}, NameCase{"---", false}));

}  // namespace
}  // namespace readers
