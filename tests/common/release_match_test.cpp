#include "common/release_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

namespace common {
namespace {

// No release: every release.
constexpr const char* kEvery = nullptr;

struct Case {
  const char* name;
  const char* marker;
  const char* release;
  bool matches;
};

class ReleaseMatch : public testing::TestWithParam<Case> {};

TEST_P(ReleaseMatch, Decides) {
  const Case& c = GetParam();
  const Opening openings[] = {{.text = c.marker}};
  const std::optional<std::string> release =
      c.release ? std::optional<std::string>(c.release) : std::nullopt;
  EXPECT_EQ(NameMatchesRelease(c.name, openings, release), c.matches)
      << c.name << " / " << c.marker << " / " << (c.release ? c.release : "(every)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseMatch,
    testing::Values(
        // The marker opens the name, in any ASCII case, then "-", "_" or the end.
        Case{"Fedora-Workstation-Live-x86_64-40", "Fedora", kEvery, true},
        Case{"fedora-workstation-40", "Fedora", kEvery, true},
        Case{"debian-12.5.0-amd64-DVD-1.iso", "debian", "", true},
        Case{"nixos-24.05-x86_64.iso", "nixos", "", true}, Case{"Tails-6.0", "nixos", "", false},
        Case{"my-nixos-dotfiles-backup", "nixos", "", false},
        Case{"Rocky.1976.1080p.BluRay.x264", "Rocky", kEvery, false},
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
        // Text releases are ordinary text, "*" included.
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
  const Opening openings[] = {{.text = c.marker}};
  EXPECT_EQ(IsDistributionTorrent(c.name, openings), c.belongs) << c.name << " / " << c.marker;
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

// Openings that ask for more: a "-" and a digit after the opening, a date
// before it, or one of several openings.
constexpr Opening kLeap[] = {{.text = "openSUSE-Leap"},
                             {.text = "Leap", .after = AfterOpening::kDashAndDigit}};
constexpr Opening kRaspios[] = {{.text = "raspios", .dated = Dated::kYes}};

struct OpeningsCase {
  const char* name;
  std::span<const Opening> openings;
  const char* release;
  bool belongs;  // IsDistributionTorrent
  bool matches;  // NameMatchesRelease for `release`
};

class Openings : public testing::TestWithParam<OpeningsCase> {};

TEST_P(Openings, DecideWhoseAndWhichRelease) {
  const OpeningsCase& c = GetParam();
  const std::optional<std::string> release =
      c.release ? std::optional<std::string>(c.release) : std::nullopt;
  EXPECT_EQ(IsDistributionTorrent(c.name, c.openings), c.belongs) << c.name;
  EXPECT_EQ(NameMatchesRelease(c.name, c.openings, release), c.matches)
      << c.name << " / " << (c.release ? c.release : "(every)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Openings,
    testing::Values(
        // Either opening counts; "Leap" only with "-" and a digit after it.
        OpeningsCase{"openSUSE-Leap-15.6-DVD-x86_64-Media.iso", kLeap, "15.6", true, true},
        OpeningsCase{"openSUSE-Leap-15.6-DVD-x86_64-Media.iso", kLeap, "15.5", true, false},
        OpeningsCase{"Leap-16.0-offline-installer-x86_64.install.iso", kLeap, "16.0", true, true},
        OpeningsCase{"leap-16.0-online", kLeap, kEvery, true, true},
        OpeningsCase{"Leap-Micro-6.0", kLeap, kEvery, false, false},
        OpeningsCase{"Leap-", kLeap, kEvery, false, false},
        OpeningsCase{"Leap", kLeap, kEvery, false, false},
        OpeningsCase{"Leap_16.0", kLeap, kEvery, false, false},
        OpeningsCase{"LeapYear-2024", kLeap, kEvery, false, false},
        // The release after the second opening is judged as after the first.
        OpeningsCase{"Leap-16.0-offline", kLeap, "6.0", true, false},
        // A date, then "-" and the opening; the release is the date or its
        // beginning up to a "-", with no search in the rest of the name.
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "2025-05-13", true,
                     true},
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "2025-05", true, true},
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "2025", true, true},
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "2025-05-1", true,
                     false},
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "bookworm", true, false},
        OpeningsCase{"2025-05-13-raspios-bookworm-arm64.img.xz", kRaspios, "2025-05-13-raspios",
                     true, false},
        OpeningsCase{"2025-05-13-RASPIOS_lite", kRaspios, kEvery, true, true},
        OpeningsCase{"2025-05-13-raspios", kRaspios, kEvery, true, true},
        OpeningsCase{"raspios-bookworm-arm64.img.xz", kRaspios, kEvery, false, false},
        OpeningsCase{"2025-5-13-raspios-bookworm", kRaspios, kEvery, false, false},
        OpeningsCase{"2025-05-13raspios-bookworm", kRaspios, kEvery, false, false},
        OpeningsCase{"2025-05-13-raspiosx", kRaspios, kEvery, false, false},
        OpeningsCase{"2025-05-13-", kRaspios, kEvery, false, false},
        OpeningsCase{"2025/05/13-raspios", kRaspios, kEvery, false, false}));

}  // namespace
}  // namespace common
