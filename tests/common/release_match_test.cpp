#include "common/release_match.h"

#include <gtest/gtest.h>

namespace common {
namespace {

struct Case {
  const char* name;
  const char* marker;
  const char* release;
  bool matches;
};

class ReleaseMatch : public testing::TestWithParam<Case> {};

TEST_P(ReleaseMatch, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(NameMatchesRelease(c.name, c.marker, c.release), c.matches)
      << c.name << " / " << c.marker << " / " << c.release;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseMatch,
    testing::Values(
        // The marker: a plain, case-sensitive substring.
        Case{"Fedora-Workstation-Live-x86_64-40", "Fedora", "*", true},
        Case{"fedora-workstation-40", "Fedora", "*", false},
        Case{"debian-12.5.0-amd64-DVD-1.iso", "debian", "", true},
        Case{"nixos-24.05-x86_64.iso", "nixos", "", true},
        Case{"Tails-6.0", "nixos", "", false},
        // The release stands as a version of its own.
        Case{"Rocky-9.3-x86_64-dvd", "Rocky", "8", false},
        Case{"Rocky-9.3-x86_64-dvd", "Rocky", "6", false},
        Case{"Rocky-9.3-x86_64-dvd", "Rocky", "9", true},
        Case{"Rocky-9.3-x86_64-dvd", "Rocky", "9.3", true},
        Case{"Rocky-8.9-x86_64-dvd", "Rocky", "8", true},
        Case{"Rocky-8.9-x86_64-dvd", "Rocky", "9", false},
        Case{"Rocky-8.10-x86_64-dvd", "Rocky", "8.1", false},
        Case{"Fedora-Server-140", "Fedora", "40", false},
        Case{"Fedora-Server-40", "Fedora", "40", true},
        Case{"Fedora-40-Server-140", "Fedora", "40", true},
        Case{"Fedora-Server-x86_64-40-1.14.iso", "Fedora", "40", true},
        Case{"Fedora40", "Fedora", "40", true},
        Case{"40Fedora", "Fedora", "40", true},
        // A release is found anywhere, also before the marker.
        Case{"12.5.0 debian", "debian", "12.5.0", true},
        // A release that is a prefix of the version selects it, as 9 selects 9.3.
        Case{"debian-12.5.0-amd64", "debian", "12.5", true},
        // Text releases are ordinary text; only "*" alone means every release.
        Case{"devuan_daedalus_5.0.0", "devuan", "daedalus", true},
        Case{"devuan_chimaera", "devuan", "daedalus", false},
        Case{"FreeBSD-14.0-RELEASE", "FreeBSD", "4*", false},
        Case{"FreeBSD-4*-RELEASE", "FreeBSD", "4*", true}));

}  // namespace
}  // namespace common
