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
        // The marker opens the name, in any ASCII case, then "-", "_" or the end.
        Case{"Fedora-Workstation-Live-x86_64-40", "Fedora", "*", true},
        Case{"fedora-workstation-40", "Fedora", "*", true},
        Case{"debian-12.5.0-amd64-DVD-1.iso", "debian", "", true},
        Case{"nixos-24.05-x86_64.iso", "nixos", "", true}, Case{"Tails-6.0", "nixos", "", false},
        Case{"my-nixos-dotfiles-backup", "nixos", "", false},
        Case{"Rocky.1976.1080p.BluRay.x264", "Rocky", "*", false},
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
        Case{"Fedora_40", "Fedora", "40", true},
        // Glued to the marker, a name is not the distribution's whatever it holds.
        Case{"Fedora40", "Fedora", "40", false}, Case{"40-Fedora", "Fedora", "40", false},
        // The release is looked for after the marker only.
        Case{"12.5.0 debian", "debian", "12.5.0", false},
        Case{"kali-linux-2024.1-installer", "kali-linux", "linux", false},
        // A release that is a prefix of the version selects it, as 9 selects 9.3.
        Case{"debian-12.5.0-amd64", "debian", "12.5", true},
        // Text releases are ordinary text; only "*" alone means every release.
        Case{"devuan_daedalus_5.0.0", "devuan", "daedalus", true},
        Case{"devuan_chimaera", "devuan", "daedalus", false},
        Case{"FreeBSD-14.0-RELEASE", "FreeBSD", "4*", false},
        Case{"FreeBSD-4*-RELEASE", "FreeBSD", "4*", true}));

struct MarkerCase {
  const char* name;
  const char* marker;
  bool belongs;
};

class DistributionTorrent : public testing::TestWithParam<MarkerCase> {};

TEST_P(DistributionTorrent, OpensWithTheMarkerAndASeparator) {
  const MarkerCase& c = GetParam();
  EXPECT_EQ(IsDistributionTorrent(c.name, c.marker), c.belongs) << c.name << " / " << c.marker;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DistributionTorrent,
    testing::Values(
        // Real image torrents of the distributions.
        MarkerCase{"Rocky-9.3-x86_64-dvd", "Rocky", true},
        MarkerCase{"devuan_daedalus_5.0.0_amd64_desktop", "devuan", true},
        MarkerCase{"kali-linux-2024.1-installer-amd64.iso", "kali-linux", true},
        MarkerCase{"tails-amd64-6.10.img", "Tails", true},
        MarkerCase{"AlmaLinux-9.3-x86_64.torrent", "AlmaLinux", true},
        // ASCII case only: a dotted capital I is not an I.
        MarkerCase{"ROCKY-9.3", "Rocky", true}, MarkerCase{"TA\xc4\xb0LS-6.10", "Tails", false},
        // The marker alone is the whole name.
        MarkerCase{"Rocky", "Rocky", true}, MarkerCase{"rock", "Rocky", false},
        MarkerCase{"", "Rocky", false},
        // Other people's torrents that hold the marker.
        MarkerCase{"Rocky.1976.1080p.BluRay.x264", "Rocky", false},
        MarkerCase{"RockyBalboa-2006", "Rocky", false}, MarkerCase{"Rocky 9.3", "Rocky", false},
        MarkerCase{"my-nixos-dotfiles-backup", "nixos", false},
        MarkerCase{"Tails.of.the.City.S01", "Tails", false},
        MarkerCase{" Rocky-9.3", "Rocky", false},
        MarkerCase{"kali-linuxx-2024.1", "kali-linux", false},
        MarkerCase{"kali-2024.1", "kali-linux", false}));

}  // namespace
}  // namespace common
