// The release each distribution reads from the names of its torrents, and the
// names it must read none from.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "distros/catalog.h"
#include "readers/release_shape.h"
#include "support/case_name.h"

namespace distros {
namespace {

// One torrent name, the distribution asked to read it and the release it should find there.
struct NameCase {
  const char* name;  // what the case shows
  // The distribution whose rules are applied, which need not be the one the name belongs to:
  // LmdeForMint hands a linuxmint name to lmde and expects nothing back.
  const char* word;
  // Given with or without a file ending, since both forms have to be read: "Rocky-9.4-x86_64-dvd"
  // and "tails-amd64-6.9.img" each carry a release.
  const char* torrent_name;
  // The release as the distribution counts it, which can be less than the number in the name:
  // nixos reads 24.05 from 24.05.1234, and fedora reads 40 from "40-1.14". No value means that the
  // name must be turned down, which is different from an empty string.
  std::optional<std::string> release;
};

using testsupport::PrintTo;

// An empty fixture that only carries the parameter type.
class ReleaseInName : public testing::TestWithParam<NameCase> {};

TEST_P(ReleaseInName, IsReadByTheDistributionsRow) {
  const Distro* distro = FindDistro(GetParam().word);
  ASSERT_NE(distro, nullptr);
  EXPECT_EQ(readers::ReadRelease(distro->releases.in_names, GetParam().torrent_name),
            GetParam().release)
      << GetParam().torrent_name;
}

constexpr std::nullopt_t kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Names, ReleaseInName,
    testing::Values(
        NameCase{"AlmaDvd", "almalinux", "AlmaLinux-9.3-x86_64", "9.3"},
        NameCase{"AlmaTwoDigitMinor", "almalinux", "AlmaLinux-8.10-aarch64-dvd", "8.10"},
        NameCase{"AlmaBareMajor", "almalinux", "AlmaLinux-9-latest-x86_64-dvd", kNone},
        NameCase{"DebianDvd", "debian", "debian-12.5.0-amd64-DVD-1.iso", "12.5.0"},
        NameCase{"DebianTwoParts", "debian", "debian-12.5-amd64-DVD-1.iso", kNone},
        NameCase{"DebianLive", "debian", "debian-live-12.5.0-amd64-gnome.iso", kNone},
        NameCase{"DevuanBare", "devuan", "devuan_daedalus", "daedalus"},
        NameCase{"DevuanImage", "devuan", "devuan_daedalus_5.0.0_amd64_desktop.iso", "daedalus"},
        NameCase{"DevuanCandidate", "devuan", "devuan_excalibur-rc1", kNone},
        NameCase{"DevuanCapital", "devuan", "devuan_Daedalus", kNone},
        NameCase{"FedoraServer", "fedora", "Fedora-Server-dvd-x86_64-40", "40"},
        NameCase{"FedoraImageName", "fedora", "Fedora-Workstation-Live-x86_64-40-1.14.iso", "40"},
        NameCase{"FedoraHundredForty", "fedora", "Fedora-Xfce-Live-x86_64-140", "140"},
        NameCase{"FedoraBeta", "fedora", "Fedora-Workstation-Live-x86_64-41_Beta", kNone},
        NameCase{"FedoraNoRelease", "fedora", "Fedora-Workstation-Live-x86_64", kNone},
        NameCase{"FreeBsdDisc", "freebsd", "FreeBSD-14.1-RELEASE-amd64-disc1.iso", "14.1"},
        NameCase{"FreeBsdBeta", "freebsd", "FreeBSD-14.2-BETA1-amd64-disc1.iso", kNone},
        NameCase{"KaliInstaller", "kali", "kali-linux-2024.1-installer-amd64.iso", "2024.1"},
        NameCase{"KaliNoVersion", "kali", "kali-linux-installer-amd64.iso", kNone},
        // A respin's letter is part of its release.
        NameCase{"KaliRespin", "kali", "kali-linux-2025.1c-installer-amd64.iso", "2025.1c"},
        NameCase{"KaliRespinLive", "kali", "kali-linux-2025.1c-live-arm64.iso", "2025.1c"},
        NameCase{"KaliTwoLetters", "kali", "kali-linux-2025.1rc-installer-amd64.iso", kNone},
        NameCase{"KaliCapitalLetter", "kali", "kali-linux-2025.1C-installer-amd64.iso", kNone},
        NameCase{"KaliWeekly", "kali", "kali-linux-2026-W41-installer-amd64.iso", kNone},
        NameCase{"NetBsdTwoParts", "netbsd", "NetBSD-10.0-amd64.iso", "10.0"},
        NameCase{"NetBsdThreeParts", "netbsd", "NetBSD-9.3.1-sparc64.iso", "9.3.1"},
        NameCase{"NetBsdCandidate", "netbsd", "NetBSD-10.1_RC1-amd64.iso", kNone},
        NameCase{"NixosBuild", "nixos", "nixos-gnome-24.05.1234-x86_64-linux.iso", "24.05"},
        NameCase{"NixosBuildAndCommit", "nixos", "nixos-minimal-24.11.710.a1b2c3d-x86_64-linux.iso",
                 "24.11"},
        NameCase{"NixosNoEdition", "nixos", "nixos-24.05-x86_64-linux.iso", "24.05"},
        // The maker's images: a commit that begins with digits, or is only
        // digits, is no part of the release.
        NameCase{"NixosCommitOpensWithDigit", "nixos",
                 "nixos-graphical-25.05.810656.5b5be50345d4-x86_64-linux.iso", "25.05"},
        NameCase{"NixosCommitOfDigits", "nixos",
                 "nixos-minimal-25.05.810656.123456789012-aarch64-linux.iso", "25.05"},
        NameCase{"NixosCommitOpensWithLetter", "nixos",
                 "nixos-minimal-25.11.1234.abcdef012345-aarch64-linux.iso", "25.11"},
        NameCase{"NixosOnePart", "nixos", "nixos-gnome-24-x86_64-linux.iso", kNone},
        NameCase{"ParrotSecurity", "parrot", "Parrot-security-6.0_amd64.iso", "6.0"},
        NameCase{"ParrotHome", "parrot", "Parrot-home-5.3_amd64.iso", "5.3"},
        NameCase{"ParrotNoVersion", "parrot", "Parrot-security_amd64.iso", kNone},
        NameCase{"QubesImage", "qubes", "Qubes-R4.2.1-x86_64.iso", "4.2.1"},
        NameCase{"QubesCandidate", "qubes", "Qubes-R4.3.0-rc1-x86_64.iso", kNone},
        NameCase{"RockyDvd", "rocky", "Rocky-9.4-x86_64-dvd", "9.4"},
        NameCase{"RockyTen", "rocky", "Rocky-10.0-aarch64-minimal", "10.0"},
        NameCase{"RockyFilm", "rocky", "Rocky.1976.1080p", kNone},
        NameCase{"RockyLatestLink", "rocky", "Rocky-9-latest-x86_64-dvd", kNone},
        NameCase{"TailsImage", "tails", "tails-amd64-6.9.img", "6.9"},
        NameCase{"TailsIso", "tails", "tails-amd64-6.10.iso", "6.10"},
        NameCase{"TailsCandidate", "tails", "tails-amd64-6.11~rc1.img", kNone},
        NameCase{"TailsThreeParts", "tails", "tails-amd64-7.3.1.img", "7.3.1"},
        NameCase{"TailsThreePartsIso", "tails", "tails-amd64-7.10.1.iso", "7.10.1"},
        NameCase{"TailsFourParts", "tails", "tails-amd64-7.3.1.1.img", kNone},
        NameCase{"UbuntuPoint", "ubuntu", "ubuntu-24.04.1-desktop-amd64.iso", "24.04.1"},
        NameCase{"UbuntuSeries", "ubuntu", "ubuntu-24.10-live-server-amd64.iso", "24.10"},
        NameCase{"UbuntuRespin", "ubuntu", "ubuntu-24.04.5.1-desktop-amd64.iso", "24.04.5.1"},
        NameCase{"UbuntuFiveParts", "ubuntu", "ubuntu-24.04.5.1.2-desktop-amd64.iso", kNone},
        NameCase{"UbuntuRespinBeta", "ubuntu", "ubuntu-26.04.0.1-beta-desktop-amd64.iso", kNone},
        NameCase{"UbuntuBeta", "ubuntu", "ubuntu-24.04-beta-desktop-amd64.iso", kNone},
        NameCase{"UbuntuSnapshot", "ubuntu", "ubuntu-25.04-Snapshot2-desktop-amd64.iso", kNone},
        NameCase{"UbuntuBareMajor", "ubuntu", "ubuntu-24-desktop-amd64.iso", kNone},
        NameCase{"UbuntuNotes", "ubuntu", "ubuntu-notes.txt", kNone},
        NameCase{"UbuntuFlavour", "ubuntu", "kubuntu-24.04.1-desktop-amd64.iso", kNone},
        NameCase{"KubuntuPoint", "kubuntu", "kubuntu-24.04.1-desktop-amd64.iso", "24.04.1"},
        NameCase{"KubuntuBeta", "kubuntu", "kubuntu-25.04-beta-desktop-amd64.iso", kNone},
        NameCase{"KubuntuForUbuntu", "kubuntu", "ubuntu-24.04.1-desktop-amd64.iso", kNone},
        NameCase{"XubuntuSeries", "xubuntu", "xubuntu-24.10-desktop-amd64.iso", "24.10"},
        NameCase{"XubuntuMinimal", "xubuntu", "xubuntu-24.04.1-minimal-amd64.iso", "24.04.1"},
        NameCase{"LeapDvd", "opensuse", "openSUSE-Leap-15.6-DVD-x86_64-Media.iso", "15.6"},
        NameCase{"LeapOffline", "opensuse", "Leap-16.0-offline-installer-x86_64.install.iso",
                 "16.0"},
        NameCase{"LeapBeta", "opensuse", "Leap-16.1-offline-installer-x86_64-Beta.install.iso",
                 kNone},
        NameCase{"LeapMicro", "opensuse", "Leap-Micro-6.1-Default-x86_64.raw.xz", kNone},
        NameCase{"LeapMajor", "opensuse", "openSUSE-Leap-15-DVD-x86_64-Media.iso", kNone},
        NameCase{"MintPoint", "linuxmint", "linuxmint-22.1-cinnamon-64bit.iso", "22.1"},
        NameCase{"MintMajor", "linuxmint", "linuxmint-22-xfce-64bit.iso", "22"},
        NameCase{"MintBeta", "linuxmint", "linuxmint-22.2-cinnamon-64bit-beta.iso", kNone},
        NameCase{"MintDebianEdition", "linuxmint", "lmde-6-cinnamon-64bit.iso", kNone},
        NameCase{"Lmde", "lmde", "lmde-6-cinnamon-64bit.iso", "6"},
        NameCase{"LmdeForMint", "lmde", "linuxmint-22.1-cinnamon-64bit.iso", kNone},
        NameCase{"RaspiosDesktop", "raspios", "2025-05-13-raspios-bookworm-arm64.img.xz",
                 "2025-05-13"},
        NameCase{"RaspiosLite", "raspios", "2025-05-13-raspios-bookworm-arm64-lite.img.xz",
                 "2025-05-13"},
        NameCase{"RaspiosNoDay", "raspios", "2025-02-30-raspios-bookworm-arm64.img.xz", kNone},
        NameCase{"RaspiosUndated", "raspios", "raspios-bookworm-arm64.img.xz", kNone},
        NameCase{"RaspiosShortDate", "raspios", "2025-5-13-raspios-bookworm-arm64.img.xz", kNone},
        // Another distribution's name, however alike, carries none.
        NameCase{"RockyNameForAlma", "almalinux", "Rocky-9.4-x86_64-dvd", kNone},
        NameCase{"EmptyName", "debian", "", kNone}),
    testsupport::CaseName());

}  // namespace
}  // namespace distros
