#include "distros/catalog.h"

#include <algorithm>
#include <array>

#include "readers/index_page.h"
#include "util/text_escape.h"

namespace distros {
namespace {

using common::AfterOpening;
using common::Dated;
using common::Opening;
using readers::Contains;

// Each distribution's facts: the arrays its row points at, then the row
// (kCatalog, below). The address templates and release shapes are those of
// its own servers.

namespace almalinux {
constexpr Opening kOpenings[] = {{.text = "AlmaLinux"}};
// Its repository lists a folder per point release ("9.8/"; "9/" is a link
// to the newest 9.x, and holds no torrent of its own).
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 2, .max_parts = 2, .closing = "/"}};
constexpr ReleaseShape kNames[] = {{.opening = "AlmaLinux-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kTorrents[] = {"%s%s/%s/isos/aarch64/AlmaLinux-%s-aarch64.torrent",
                                     "%s%s/%s/isos/ppc64le/AlmaLinux-%s-ppc64le.torrent",
                                     "%s%s/%s/isos/s390x/AlmaLinux-%s-s390x.torrent",
                                     "%s%s/%s/isos/x86_64/AlmaLinux-%s-x86_64.torrent"};
// From 10.0 on, an image for older x86-64 processors too.
constexpr std::string_view kX86_64V2From = "10.0";
constexpr const char* kTorrentsFrom10[] = {"%s%s/%s/isos/aarch64/AlmaLinux-%s-aarch64.torrent",
                                           "%s%s/%s/isos/ppc64le/AlmaLinux-%s-ppc64le.torrent",
                                           "%s%s/%s/isos/s390x/AlmaLinux-%s-s390x.torrent",
                                           "%s%s/%s/isos/x86_64/AlmaLinux-%s-x86_64.torrent",
                                           "%s%s/%s/isos/x86_64_v2/AlmaLinux-%s-x86_64_v2.torrent"};
}  // namespace almalinux

namespace archlinux {
constexpr Opening kOpenings[] = {{.text = "archlinux"}};
// The release list's versions are dates, "2025.11.01"; so is the release in
// the image's name, "archlinux-2025.11.01-x86_64.iso".
constexpr std::string_view kListPath = "/api/v1/releng/releases/";
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 3, .max_parts = 3}};
constexpr ReleaseShape kNames[] = {{.opening = "archlinux-",
                                    .min_parts = 3,
                                    .max_parts = 3,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
}  // namespace archlinux

namespace debian {
constexpr Opening kOpenings[] = {{.text = "debian"}};
// The image server lists a folder per point release ("12.5.0/"), beside
// "current/" and the live images' folders.
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 3, .max_parts = 3, .closing = "/"}};
constexpr ReleaseShape kNames[] = {{.opening = "debian-",
                                    .min_parts = 3,
                                    .max_parts = 3,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kTorrents[] = {"%s%s/amd64/bt-dvd/debian-%s-amd64-DVD-1.iso.torrent",
                                     "%s%s/arm64/bt-dvd/debian-%s-arm64-DVD-1.iso.torrent",
                                     "%s%s/ppc64el/bt-dvd/debian-%s-ppc64el-DVD-1.iso.torrent",
                                     "%s%s/s390x/bt-dvd/debian-%s-s390x-DVD-1.iso.torrent"};
}  // namespace debian

namespace devuan {
constexpr Opening kOpenings[] = {{.text = "devuan"}};
// The file server's root holds a torrent per release, named by codename;
// the codenames since jessie run in alphabetical order.
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "devuan_", .form = ReleaseForm::kCodename, .closing = ".torrent"}};
constexpr std::string_view kNotReleases[] = {"jessie"};
constexpr ReleaseShape kNames[] = {{.opening = "devuan_", .form = ReleaseForm::kCodename},
                                   {.opening = "devuan_",
                                    .form = ReleaseForm::kCodename,
                                    .closing = "_",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kTorrents[] = {"%s%s_%s.torrent"};
}  // namespace devuan

namespace fedora {
constexpr Opening kOpenings[] = {{.text = "Fedora"}};
// Its torrents' names end in the release ("...-x86_64-40.torrent"; betas
// in "_Beta"), on the page add reads; the torrent inside is named the
// same, or after its image ("...-x86_64-40-1.14.iso").
constexpr ReleaseShape kIndexEntries[] = {
    {.words_between = true, .lead = "-", .closing = ".torrent"}};
constexpr ReleaseShape kNames[] = {{.opening = "Fedora", .words_between = true, .lead = "-"},
                                   {.opening = "Fedora",
                                    .words_between = true,
                                    .lead = "-",
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kPages[] = {"%s"};
// One page holds every release's torrents: a link is the release's when its
// text ends the release's way.
bool IsReleaseTorrent(std::string_view text, std::string_view release) {
  return Contains(text, std::string(release) + ".torrent");
}
}  // namespace fedora

// The project publishes no torrents: the magnet lists are a developer's
// own, in his folder of the project's people server.
namespace freebsd {
constexpr Opening kOpenings[] = {{.text = "FreeBSD"}};
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "FreeBSD-", .min_parts = 2, .max_parts = 2, .closing = "-R-magnet.txt"}};
// Only release images: "-BETA1-" and "-RC2-" images carry no release.
constexpr ReleaseShape kNames[] = {{.opening = "FreeBSD-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "-RELEASE-",
                                    .rest = ReleaseRest::kAnything}};
}  // namespace freebsd

namespace kali {
constexpr Opening kOpenings[] = {{.text = "kali-linux"}};
// The folder add reads, on the download server (the images' host is a
// redirector without it), holds the current release's images only. A
// respin adds a letter ("kali-linux-2025.1c-installer-amd64.iso"); the
// weekly builds ("kali-linux-2026-W41-...") are no release.
constexpr ReleaseShape kShapes[] = {{.opening = "kali-linux-",
                                     .min_parts = 2,
                                     .max_parts = 2,
                                     .respin_letter = true,
                                     .closing = "-",
                                     .rest = ReleaseRest::kAnything}};
constexpr const char* kPages[] = {"%s/base-images/current"};
}  // namespace kali

namespace netbsd {
constexpr Opening kOpenings[] = {{.text = "NetBSD"}};
// A folder per release, "NetBSD-10.0/" or "NetBSD-9.3.1/"; release
// candidates carry "_RC1".
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "NetBSD-", .min_parts = 2, .max_parts = 3, .closing = "/"}};
constexpr ReleaseShape kNames[] = {{.opening = "NetBSD-",
                                    .min_parts = 2,
                                    .max_parts = 3,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kPages[] = {"%s/pub/NetBSD/NetBSD-%s/images"};
}  // namespace netbsd

namespace nixos {
constexpr Opening kOpenings[] = {{.text = "nixos"}};
// The API's media types, asked for on every request of the feed.
constexpr std::string_view kRequestHeaders[] = {"Accept: application/vnd.github.v3.text-match+json",
                                                "Accept: application/vnd.github.moondragon+json"};
// The release feed of the torrents' maker. Its tag is a "v", the release, a
// revision count and a commit ("v25.05.810656.5b5be50345d4"); so are the
// versions in the image names, after the image's kind
// ("nixos-graphical-25.05.810656.5b5be50345d4-x86_64-linux.iso"). The
// commit may begin with digits: only three parts are read before it. A tag
// or name without the commit is read as it always was, its first two parts.
constexpr std::string_view kFeedPath = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest";
constexpr ReleaseShape kIndexEntries[] = {{.opening = "v",
                                           .min_parts = 3,
                                           .max_parts = 3,
                                           .kept_parts = 2,
                                           .read_parts = 3,
                                           .closing = ".",
                                           .rest = ReleaseRest::kAnything},
                                          {.min_parts = 2, .max_parts = 9, .kept_parts = 2}};
// An image's name: the version after the image's kind, its first two parts
// the release.
constexpr ReleaseShape ImageName(ReleaseShape version) {
  version.opening = "nixos";
  version.words_between = true;
  version.lead = "-";
  version.kept_parts = 2;
  version.rest = ReleaseRest::kAnything;
  return version;
}
constexpr ReleaseShape kNames[] = {
    ImageName({.min_parts = 3, .max_parts = 3, .read_parts = 3, .closing = "."}),
    ImageName({.min_parts = 2, .max_parts = 9, .closing = "-"}),
    ImageName({.min_parts = 2, .max_parts = 9, .closing = "."})};
}  // namespace nixos

namespace parrot {
constexpr Opening kOpenings[] = {{.text = "Parrot"}};
// A folder per release under the images; the image names carry their
// edition before the release ("Parrot-security-6.0_amd64.iso").
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 2, .max_parts = 2, .closing = "/"}};
constexpr ReleaseShape kNames[] = {{.opening = "Parrot",
                                    .words_between = true,
                                    .lead = "-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "_",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kPages[] = {"%s/direct///parrot/iso/%s/"};
}  // namespace parrot

namespace qubes {
constexpr Opening kOpenings[] = {{.text = "Qubes"}};
// Release candidates carry "-rc1" after the version.
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "Qubes-R", .min_parts = 3, .max_parts = 3, .closing = "-x86_64.torrent"}};
constexpr ReleaseShape kNames[] = {{.opening = "Qubes-R",
                                    .min_parts = 3,
                                    .max_parts = 3,
                                    .closing = "-x86_64",
                                    .rest = ReleaseRest::kAnything}};
constexpr const char* kPages[] = {"%s/qubes/iso/"};
// One folder holds every release's images and its release candidates.
bool IsReleaseTorrent(std::string_view text, std::string_view release) {
  return Contains(text, release) && Contains(text, "torrent") && !Contains(text, "rc");
}
}  // namespace qubes

namespace rocky {
constexpr Opening kOpenings[] = {{.text = "Rocky"}};
// A folder per release ("9.4/"; "9/" links to the newest 9.x).
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 2, .max_parts = 2, .closing = "/"}};
constexpr ReleaseShape kNames[] = {{.opening = "Rocky-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything}};
// A page per architecture; from 10 on, riscv64 is one of them.
constexpr const char* kPages[] = {"%s/pub/rocky/%s/isos/aarch64/", "%s/pub/rocky/%s/isos/ppc64le/",
                                  "%s/pub/rocky/%s/isos/s390x/", "%s/pub/rocky/%s/isos/x86_64/"};
constexpr std::string_view kRiscvFrom = "10";
constexpr const char* kPagesFrom10[] = {
    "%s/pub/rocky/%s/isos/aarch64/", "%s/pub/rocky/%s/isos/ppc64le/",
    "%s/pub/rocky/%s/isos/riscv64/", "%s/pub/rocky/%s/isos/s390x/", "%s/pub/rocky/%s/isos/x86_64/"};
}  // namespace rocky

namespace tails {
constexpr Opening kOpenings[] = {{.text = "Tails"}};
// The torrents folder keeps a few releases; release candidates carry
// "~rc1" after the version.
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 2, .closing = ".img.torrent"}};
// Its releases have two parts or three ("7.10.1").
constexpr ReleaseShape kNames[] = {
    {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 3, .closing = ".img"},
    {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 3, .closing = ".iso"}};
constexpr const char* kTorrents[] = {"%s%s/tails-amd64-%s.img.torrent",
                                     "%s%s/tails-amd64-%s.iso.torrent"};
}  // namespace tails

namespace ubuntu {
// Other products open their names with Ubuntu's word too
// ("ubuntu-mate-24.04.1-...", "ubuntu-core-24-amd64.img.xz"): the images of
// Ubuntu and of each flavour have the release right after their word.
constexpr Opening ImageOpening(std::string_view word) {
  return {.text = word, .after = AfterOpening::kDashAndDigit};
}
constexpr Opening kOpenings[] = {ImageOpening("ubuntu")};
// The root lists a folder per release, a series and its point releases
// ("24.04/", "24.04.1/"), beside the codenames' folders ("noble/"); so do
// the flavours' release folders. During a beta the new series' folder is
// there already, holding only the beta's files
// ("ubuntu-26.04-beta-desktop-amd64.iso"): a release counts once its folder
// links an image's torrent.
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 2, .max_parts = 3, .closing = "/"}};
// An image's name: "ubuntu-24.04.1-desktop-amd64.iso", and a flavour's the
// same after its own word. A pre-release's names its series
// ("ubuntu-24.04-beta-...").
constexpr ReleaseShape ImageName(std::string_view opening, unsigned max_parts = 3) {
  return {.opening = opening,
          .min_parts = 2,
          .max_parts = max_parts,
          .closing = "-",
          .rest = ReleaseRest::kAnything,
          .refuses_pre_releases = true};
}
// A respin of an image has a fourth part: "ubuntu-24.04.5.1-desktop-amd64.iso"
// is release 24.04.5.1, a point release of 24.04.5 and of 24.04, in the
// folder of 24.04.5 beside "ubuntu-24.04.5-live-server-amd64.iso".
constexpr ReleaseShape kNames[] = {ImageName("ubuntu-", 4)};
// The release's folder: its link texts describe the files, their targets
// name them.
constexpr const char* kPages[] = {"%s/%s/"};
constexpr TargetFiles kImageTorrents = {.ends = ".iso.torrent"};
}  // namespace ubuntu

// A word written into the program, that a template can take: a flavour's.
template <size_t N>
struct FixedWord {
  // Not explicit: a row names its flavour by a bare literal.
  constexpr FixedWord(const char (&word)[N]) { std::copy_n(word, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
  char text[N];
};

// The texts joined, ending in a NUL, as a template of the catalog wants them.
template <size_t... N>
constexpr auto Joined(const char (&... texts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
  size_t at = 0;
  ((at = std::copy_n(texts, N - 1, joined.begin() + at) - joined.begin()), ...);
  return joined;
}

template <size_t N>
constexpr std::string_view ViewOf(const std::array<char, N>& text) {
  return {text.data(), N - 1};
}

// A flavour on Ubuntu's image server: the same layout as every other, under
// its word. The server keeps a release's images in "release/" under its
// folder, which is made before them: a pre-release's images are in "beta/"
// beside it. Its images' names open with its word, then "-" and the release.
template <FixedWord kWord>
struct ImageServerFlavour {
  static constexpr auto kIndexPath = Joined("/", kWord.text, "/releases/");
  static constexpr auto kNamesOpen = Joined(kWord.text, "-");
  static constexpr auto kPage = Joined("%s/", kWord.text, "/releases/%s/release/");
  static constexpr Opening kOpenings[] = {ubuntu::ImageOpening(kWord.view())};
  static constexpr ReleaseShape kNames[] = {ubuntu::ImageName(ViewOf(kNamesOpen))};
  static constexpr const char* kPages[] = {kPage.data()};
  static constexpr Distro kRow{
      .word = kWord.view(),
      .openings = kOpenings,
      .origin = "https://cdimage.ubuntu.com",
      .releases = {.index = ReleasesWithTorrents{},
                   .index_path = ViewOf(kIndexPath),
                   .index_entries = ubuntu::kIndexEntries,
                   .in_names = kNames},
      .source = IndexLinks{.pages = kPages, .targets = ubuntu::kImageTorrents}};
};

// One page holds the torrents of both release lines of Linux Mint, each
// edition's: "linuxmint-22.1-cinnamon-64bit.iso.torrent" and
// "lmde-6-cinnamon-64bit.iso.torrent". Versions have no ".0": 22, 22.1.
namespace linuxmint {
// A name of a line's image, "linuxmint-22.1-cinnamon-64bit.iso" after the
// opening; `ends` is what the whole name ends with.
constexpr ReleaseShape LineName(std::string_view opening, std::string_view ends = {}) {
  return {.opening = opening,
          .min_parts = 1,
          .max_parts = 2,
          .closing = "-",
          .rest = ReleaseRest::kAnything,
          .refuses_pre_releases = true,
          .ends = ends};
}
constexpr Opening kOpenings[] = {{.text = "linuxmint"}};
constexpr ReleaseShape kNames[] = {LineName("linuxmint-")};
// The page as index: its torrents alone, not a checksum's file beside one.
constexpr ReleaseShape kTorrentFiles[] = {LineName("linuxmint-", ".torrent")};
constexpr const char* kPages[] = {"%s/torrents/"};
constexpr TargetFiles kTorrents = {.ends = ".torrent", .opens = "linuxmint-%s-"};
}  // namespace linuxmint

namespace lmde {
constexpr Opening kOpenings[] = {{.text = "lmde"}};
constexpr ReleaseShape kNames[] = {linuxmint::LineName("lmde-")};
constexpr ReleaseShape kTorrentFiles[] = {linuxmint::LineName("lmde-", ".torrent")};
constexpr TargetFiles kTorrents = {.ends = ".torrent", .opens = "lmde-%s-"};
}  // namespace lmde

// Leap's images keep their own names ("openSUSE-Leap-15.6-DVD-x86_64-Media.iso",
// from 16.0 "Leap-16.0-offline-installer-x86_64.install.iso"), in "iso/" of
// the release's folder and from 16.0 in "offline/". The server makes a
// file's torrent when its address with ".torrent" is asked for, and lists
// only the files. A release's folder and its images are there under their
// final names months before it is out: "openSUSE-current/" holds the
// images of the release that is.
namespace opensuse {
// Leap Micro's names open the same ("openSUSE-Leap-Micro-5.5-...",
// "Leap-Micro-6.1-..."): Leap's own have the release right after the opening.
constexpr Opening kOpenings[] = {{.text = "openSUSE-Leap", .after = AfterOpening::kDashAndDigit},
                                 {.text = "Leap", .after = AfterOpening::kDashAndDigit}};
constexpr ReleaseShape kIndexEntries[] = {{.min_parts = 2, .max_parts = 2, .closing = "/"}};
// Leap's numbering went 42.1 to 42.3 (2015 to 2017), then 15.0: its
// images were in "iso/" too.
constexpr std::string_view kFirstLines[] = {"42"};
constexpr ReleaseShape kNames[] = {{.opening = "openSUSE-Leap-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything,
                                    .refuses_pre_releases = true},
                                   {.opening = "Leap-",
                                    .min_parts = 2,
                                    .max_parts = 2,
                                    .closing = "-",
                                    .rest = ReleaseRest::kAnything,
                                    .refuses_pre_releases = true}};
constexpr const char* kCurrentFolders[] = {"%s/distribution/openSUSE-current/offline/",
                                           "%s/distribution/openSUSE-current/iso/"};
constexpr const char* kPages[] = {"%s/distribution/leap/%s/iso/"};
constexpr const char* kOfflinePages[] = {"%s/distribution/leap/%s/offline/"};

// Whether `text` opens with `opening`, then taking it off.
bool TakeOpening(std::string_view& text, std::string_view opening) {
  if (!text.starts_with(opening)) return false;
  text.remove_prefix(opening.size());
  return true;
}

// Whether `text` opens with a run of `characters`, then taking it off.
bool TakeRun(std::string_view& text, std::string_view characters) {
  const size_t run = std::min(text.find_first_not_of(characters), text.size());
  text.remove_prefix(run);
  return run > 0;
}

// An image under its own name: "openSUSE-Leap-15.6-DVD-x86_64-Media.iso"
// (42.x without "-Media"), "Leap-16.0-offline-installer-x86_64.install.iso".
// Beside each the folder lists copies of its builds, several at once
// ("openSUSE-Leap-15.6-DVD-x86_64-Build710.3-Media.iso"), and an alias
// ("...-x86_64-Current.iso"): the same image again, or a stale build of it.
bool IsOwnImage(std::string_view file) {
  constexpr std::string_view kVersion = "0123456789.";
  constexpr std::string_view kArch = "abcdefghijklmnopqrstuvwxyz0123456789_";
  if (TakeOpening(file, "openSUSE-Leap-"))
    return TakeRun(file, kVersion) && (TakeOpening(file, "-DVD-") || TakeOpening(file, "-NET-")) &&
           TakeRun(file, kArch) && (file == "-Media.iso" || file == ".iso");
  return TakeOpening(file, "Leap-") && TakeRun(file, kVersion) &&
         (TakeOpening(file, "-offline-installer-") || TakeOpening(file, "-online-installer-")) &&
         TakeRun(file, kArch) && file == ".install.iso";
}

constexpr TargetFiles kImages = {.ends = ".iso", .append = ".torrent", .takes = IsOwnImage};
}  // namespace opensuse

// A folder of images per variant and day ("raspios_arm64-2025-05-15/"),
// dated a day or two after the images in it
// ("2025-05-13-raspios-bookworm-arm64.img.xz"): the release is the images'
// date.
namespace raspios {
constexpr Opening kOpenings[] = {{.text = "raspios", .dated = Dated::kYes}};
constexpr ReleaseShape kIndexEntries[] = {
    {.opening = "raspios_arm64-", .form = ReleaseForm::kDate, .closing = "/"}};
constexpr ReleaseShape kNames[] = {
    {.form = ReleaseForm::kDate, .closing = "-raspios-", .rest = ReleaseRest::kAnything}};
constexpr std::string_view kVariants[] = {"raspios_arm64", "raspios_lite_arm64",
                                          "raspios_full_arm64"};
}  // namespace raspios

constexpr std::array kCatalog = {
    Distro{.word = "almalinux",
           .openings = almalinux::kOpenings,
           .origin = "https://repo.almalinux.org",
           .releases = {.index_path = "/almalinux/",
                        .index_entries = almalinux::kIndexEntries,
                        .in_names = almalinux::kNames},
           .source = FixedAddresses{.base = "/almalinux",
                                    .torrents = almalinux::kTorrents,
                                    .later_from = almalinux::kX86_64V2From,
                                    .later_torrents = almalinux::kTorrentsFrom10}},
    Distro{.word = "archlinux",
           .openings = archlinux::kOpenings,
           .origin = "https://archlinux.org",
           .releases = {.index = ListLatest{},
                        .index_path = archlinux::kListPath,
                        .index_entries = archlinux::kIndexEntries,
                        .in_names = archlinux::kNames},
           .source = ReleaseList{.path = archlinux::kListPath}},
    Distro{.word = "debian",
           .openings = debian::kOpenings,
           .origin = "https://cdimage.debian.org",
           .releases = {.index_path = "/debian-cd/",
                        .index_entries = debian::kIndexEntries,
                        .in_names = debian::kNames},
           .source = FixedAddresses{.base = "/debian-cd/current/", .torrents = debian::kTorrents}},
    Distro{.word = "devuan",
           .openings = devuan::kOpenings,
           .origin = "https://files.devuan.org",
           .releases = {.index_path = "/",
                        .index_entries = devuan::kIndexEntries,
                        .not_releases = devuan::kNotReleases,
                        .in_names = devuan::kNames,
                        .order = ReleaseOrder::kAlphabetical},
           .source = FixedAddresses{.base = "/devuan", .torrents = devuan::kTorrents}},
    ImageServerFlavour<"edubuntu">::kRow,
    Distro{.word = "fedora",
           .openings = fedora::kOpenings,
           .origin = "https://torrent.fedoraproject.org",
           .releases = {.index_path = "",
                        .index_entries = fedora::kIndexEntries,
                        .in_names = fedora::kNames},
           .source = IndexLinks{.pages = fedora::kPages,
                                .link_test = fedora::IsReleaseTorrent,
                                .join = "%s/torrents/%s"}},
    Distro{.word = "freebsd",
           .openings = freebsd::kOpenings,
           .origin = "https://people.freebsd.org",
           .releases = {.index_path = "/~jmg/",
                        .index_entries = freebsd::kIndexEntries,
                        .in_names = freebsd::kNames},
           .source = MagnetList{.list = "%s/~jmg/FreeBSD-%s-R-magnet.txt"},
           .ended = TorrentsEnd{.from = "14.0", .why = "no magnet list exists for 14.0 or later"}},
    Distro{.word = "kali",
           .openings = kali::kOpenings,
           .origin = "https://kali.download",
           .releases = {.index_path = "/base-images/current",
                        .index_entries = kali::kShapes,
                        .in_names = kali::kShapes},
           .source = IndexLinks{.pages = kali::kPages, .link_holds = ".torrent"}},
    ImageServerFlavour<"kubuntu">::kRow,
    Distro{.word = "linuxmint",
           .openings = linuxmint::kOpenings,
           .origin = "https://linuxmint.com",
           .releases = {.index_path = "/torrents/",
                        .index_entries = linuxmint::kTorrentFiles,
                        .in_names = linuxmint::kNames},
           .source = IndexLinks{.pages = linuxmint::kPages, .targets = linuxmint::kTorrents}},
    Distro{.word = "lmde",
           .openings = lmde::kOpenings,
           .origin = "https://linuxmint.com",
           .releases = {.index_path = "/torrents/",
                        .index_entries = lmde::kTorrentFiles,
                        .in_names = lmde::kNames},
           .source = IndexLinks{.pages = linuxmint::kPages, .targets = lmde::kTorrents}},
    ImageServerFlavour<"lubuntu">::kRow,
    Distro{.word = "netbsd",
           .openings = netbsd::kOpenings,
           .origin = "https://cdn.netbsd.org",
           .releases = {.index_path = "/pub/NetBSD/",
                        .index_entries = netbsd::kIndexEntries,
                        .in_names = netbsd::kNames},
           .source = IndexLinks{.pages = netbsd::kPages, .link_holds = ".torrent"}},
    Distro{.word = "nixos",
           .takes_release = TakesRelease::kNo,
           .openings = nixos::kOpenings,
           .origin = "https://api.github.com",
           .request_headers = nixos::kRequestHeaders,
           .releases = {.index = FeedTag{},
                        .index_path = nixos::kFeedPath,
                        .index_entries = nixos::kIndexEntries,
                        .in_names = nixos::kNames},
           .source = ReleaseFeed{.path = nixos::kFeedPath}},
    Distro{.word = "opensuse",
           .openings = opensuse::kOpenings,
           .origin = "https://download.opensuse.org",
           .releases = {.index = ReleasesWithTorrents{.current_folders = opensuse::kCurrentFolders},
                        .index_path = "/distribution/leap/",
                        .index_entries = opensuse::kIndexEntries,
                        .in_names = opensuse::kNames,
                        .first_lines = opensuse::kFirstLines},
           .source = IndexLinks{.pages = opensuse::kPages,
                                .targets = opensuse::kImages,
                                .later_from = "16.0",
                                .later_pages = opensuse::kOfflinePages}},
    Distro{.word = "parrot",
           .openings = parrot::kOpenings,
           .origin = "https://deb.parrot.sh",
           .releases = {.index_path = "/direct///parrot/iso/",
                        .index_entries = parrot::kIndexEntries,
                        .in_names = parrot::kNames},
           .source = IndexLinks{.pages = parrot::kPages, .link_holds = "torrent"}},
    Distro{.word = "qubes",
           .openings = qubes::kOpenings,
           .origin = "https://mirrors.edge.kernel.org",
           .releases = {.index_path = "/qubes/iso/",
                        .index_entries = qubes::kIndexEntries,
                        .in_names = qubes::kNames},
           .source = IndexLinks{.pages = qubes::kPages, .link_test = qubes::IsReleaseTorrent}},
    Distro{.word = "raspios",
           .openings = raspios::kOpenings,
           .origin = "https://downloads.raspberrypi.org",
           .releases = {.index = NewestFolderDate{},
                        .index_path = "/raspios_arm64/images/",
                        .index_entries = raspios::kIndexEntries,
                        .in_names = raspios::kNames,
                        .order = ReleaseOrder::kAlphabetical},
           .source = DatedFolders{.variants = raspios::kVariants,
                                  .index = "%s/%s/images/",
                                  .days_after = 7,
                                  .targets = {.ends = ".torrent", .opens = "%s-raspios"}}},
    Distro{.word = "rocky",
           .openings = rocky::kOpenings,
           .origin = "https://download.rockylinux.org",
           .releases = {.index_path = "/pub/rocky/",
                        .index_entries = rocky::kIndexEntries,
                        .in_names = rocky::kNames},
           .source = IndexLinks{.pages = rocky::kPages,
                                .link_holds = "torrent",
                                .later_from = rocky::kRiscvFrom,
                                .later_pages = rocky::kPagesFrom10}},
    Distro{.word = "tails",
           .openings = tails::kOpenings,
           .origin = "https://tails.net",
           .releases = {.index_path = "/torrents/files/",
                        .index_entries = tails::kIndexEntries,
                        .in_names = tails::kNames},
           .source = FixedAddresses{.base = "/torrents/files/", .torrents = tails::kTorrents},
           .ended = TorrentsEnd{.from = "7.4", .why = "it dropped BitTorrent downloads"}},
    Distro{.word = "ubuntu",
           .openings = ubuntu::kOpenings,
           .origin = "https://releases.ubuntu.com",
           .releases = {.index = ReleasesWithTorrents{},
                        .index_path = "/",
                        .index_entries = ubuntu::kIndexEntries,
                        .in_names = ubuntu::kNames},
           .source = IndexLinks{.pages = ubuntu::kPages, .targets = ubuntu::kImageTorrents}},
    ImageServerFlavour<"ubuntu-budgie">::kRow,
    ImageServerFlavour<"ubuntu-mate">::kRow,
    ImageServerFlavour<"ubuntu-unity">::kRow,
    ImageServerFlavour<"ubuntucinnamon">::kRow,
    ImageServerFlavour<"ubuntukylin">::kRow,
    ImageServerFlavour<"ubuntustudio">::kRow,
    ImageServerFlavour<"xubuntu">::kRow,
};

// `list` prints the catalog as it stands: its rows are kept in order.
static_assert(std::is_sorted(kCatalog.begin(), kCatalog.end(),
                             [](const Distro& a, const Distro& b) { return a.word < b.word; }));

}  // namespace

common::Record Distro::NewRecord(std::optional<std::string> release) const {
  if (takes_release == TakesRelease::kNo) release.reset();
  return common::Record{.openings = openings, .release = std::move(release)};
}

std::string Distro::ReleaseIndexAddress() const {
  return std::string(origin) + std::string(releases.index_path);
}

namespace {

// Where a release's line stands among the row's first lines: its place, or
// after them all.
size_t LineRank(const Releases& releases, std::string_view release) {
  for (size_t i = 0; i < releases.first_lines.size(); ++i)
    if (readers::ReleaseWithinLine(release, releases.first_lines[i])) return i;
  return releases.first_lines.size();
}

}  // namespace

std::strong_ordering Distro::CompareReleases(std::string_view a, std::string_view b) const {
  if (const std::strong_ordering rank = LineRank(releases, a) <=> LineRank(releases, b); rank != 0)
    return rank;
  return readers::CompareReleases(releases.order, a, b);
}

bool Distro::EndedBy(std::string_view release) const {
  return ended && CompareReleases(release, ended->from) >= 0;
}

util::Error Distro::EndedError() const {
  return util::Error::Of(std::string(word) + " publishes no torrents from " +
                         std::string(ended->from) + " on: " + std::string(ended->why));
}

std::span<const Distro> Catalog() { return kCatalog; }

const Distro* FindDistro(std::string_view word) {
  for (const Distro& distro : kCatalog)
    if (distro.word == word) return &distro;
  return nullptr;
}

util::Result<const Distro*> LookUpDistro(std::string_view word) {
  if (const Distro* distro = FindDistro(word)) return distro;
  return util::Error::Of("unknown distro: " +
                         (word.empty() ? std::string("\"\"") : util::Printable(word)));
}

util::Result<std::vector<const Distro*>> LookUpDistros(std::string_view names) {
  std::vector<const Distro*> named;
  if (names == kEveryDistro) {
    for (const Distro& distro : kCatalog) named.push_back(&distro);
    return named;
  }
  size_t start = 0;
  while (true) {
    const size_t comma = names.find(',', start);
    util::Result<const Distro*> distro = LookUpDistro(names.substr(start, comma - start));
    if (!distro.ok()) return distro.error();
    if (std::find(named.begin(), named.end(), distro.value()) == named.end())
      named.push_back(distro.value());
    if (comma == std::string_view::npos) return named;
    start = comma + 1;
  }
}

}  // namespace distros
