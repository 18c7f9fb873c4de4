// The newest release of each distribution, read from listings shaped like
// the ones its servers publish: the parsing and reading that NewestRelease
// does once the index is fetched (the fetch itself is run through the binary
// in tests/e2e/test_add_latest.py).

#include "distros/newest_release.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "distros/catalog.h"
#include "readers/index_entry.h"
#include "support/case_name.h"

namespace distros {
namespace {

// An Apache autoindex page at `path` (its parent link is the absolute path
// above it): sorting links with queries, an icon, a date and a size per
// row, and names cut to Apache's default width of 23 characters, as
// "tails-amd64-6.10.img.t..>".
std::string ApacheListing(const std::string& path, const std::vector<std::string>& targets) {
  // The search starts at size() - 2 to step over the path's own trailing slash, so the path has to
  // end in one: in "/pub/rocky/" it starts at 9, finds the slash at 4 and keeps "/pub/". For "/"
  // the subtraction wraps round to npos, the search covers the whole string, and the parent is "/"
  // itself.
  const std::string parent = path.substr(0, path.rfind('/', path.size() - 2) + 1);
  // The sorting links and the parent link are hrefs like those of the rows, so each page built
  // here also checks that links which are no entries never turn up as a release. The path goes
  // only into the title, the heading and the parent link; the targets are written as they are
  // given.
  std::string html =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n<head>\n"
      "<title>Index of " +
      path + "</title>\n</head>\n<body>\n<h1>Index of " + path +
      "</h1>\n<table>\n<tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th>"
      "<th><a href=\"?C=N;O=D\">Name</a></th><th><a href=\"?C=M;O=A\">Last modified</a></th>"
      "<th><a href=\"?C=S;O=A\">Size</a></th></tr>\n<tr><th colspan=\"4\"><hr></th></tr>\n"
      "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td><td><a "
      "href=\"" +
      parent + "\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - </td></tr>\n";
  // Rows keep the order of the targets, with no sorting, so a case decides where the newest
  // release stands in its page and can put it before older ones.
  for (const std::string& target : targets) {
    // A trailing slash is what marks a folder, as in "8.10/"; it chooses the icon and puts a dash
    // where a file has its size.
    const bool folder = target.ends_with('/');
    // The cut text is 20 characters and the three shown as "..>", 23 in all:
    // "tails-amd64-6.10.img.torrent" has 28 and is shown as "tails-amd64-6.10.img..>". A name of
    // exactly 23 stays whole. The ">" is written as an entity, as the text stands inside HTML.
    const std::string text = target.size() > 23 ? target.substr(0, 20) + "..&gt;" : target;
    // The href holds the whole target while the link's text may be cut, so a reader that went by
    // the text would lose the ".torrent" ending of long names. The std::string around the first
    // literal is needed: the literal and the chosen icon are both char pointers, which cannot be
    // added.
    html += std::string("<tr><td valign=\"top\"><img src=\"/icons/") +
            (folder ? "folder.gif\" alt=\"[DIR]\"" : "unknown.gif\" alt=\"[   ]\"") +
            "></td><td><a href=\"" + target + "\">" + text +
            "</a></td><td align=\"right\">2024-05-09 12:34  </td><td align=\"right\">" +
            (folder ? "  - " : "3.2K") + "</td></tr>\n";
  }
  return html + "<tr><th colspan=\"4\"><hr></th></tr>\n</table>\n</body></html>\n";
}

// An nginx autoindex page: a "../" parent link, names cut to 50 characters.
std::string NginxListing(const std::string& path, const std::vector<std::string>& targets) {
  // Lines end in CRLF and the rows are plain text inside <pre>, not table cells, so the same
  // reader is run on a second page layout. The parent link is relative here; the path shows only
  // in the title and the heading.
  std::string html = "<html>\r\n<head><title>Index of " + path +
                     "</title></head>\r\n<body>\r\n<h1>Index of " + path +
                     "</h1><hr><pre><a href=\"../\">../</a>\r\n";
  // As in the Apache page, the order of the targets is the order of the rows.
  for (const std::string& target : targets) {
    // 47 characters and the three shown as "..>" make the 50; a name of exactly 50 is left whole.
    const std::string text = target.size() > 50 ? target.substr(0, 47) + "..&gt;" : target;
    // Spaces fill the name up to column 51: "9.4/" gets 47 of them. A cut text counts 53 here,
    // since "&gt;" is four characters in the string and one on the page, so it takes the single
    // space, which again ends at column 51. The size test also keeps the unsigned subtraction from
    // wrapping round.
    html += "<a href=\"" + target + "\">" + text + "</a>" +
            std::string(text.size() < 51 ? 51 - text.size() : 1, ' ') +
            "09-May-2024 12:34             3314\r\n";
  }
  return html + "</pre><hr></body>\r\n</html>\r\n";
}

// One page and the release that must be read from it. The page is built in full by the case, so
// the reading runs without any server.
struct IndexCase {
  const char* name;
  // The catalog word whose row says which entries are releases and how they are ordered; a word
  // the catalog lacks fails the case.
  const char* word;
  std::string html;
  // An empty line follows every release. Otherwise only releases within that line count, compared
  // part by part and not as a text prefix: line "1" does not take "10.0", while line "9.3" takes
  // "9.3.1".
  const char* line;
  // The release alone, without the slash, prefix or ending of its entry: "NetBSD-10.0/" is
  // expected as "10.0". It is empty where no entry is a release of the line.
  std::optional<std::string> newest;
};

using testsupport::PrintTo;

class NewestInIndex : public testing::TestWithParam<IndexCase> {};

// Takes the two steps that follow a fetch: the page is read into its entries, then the newest of
// those that fit the row and the line is chosen. A failure in the first step stops the case, so a
// wrong release always points at the second.
TEST_P(NewestInIndex, IsTheNewestEntryOfTheDistributionsShape) {
  const IndexCase& c = GetParam();
  const Distro* distro = FindDistro(c.word);
  // An assertion, not an expectation, because the pointer is dereferenced right after.
  ASSERT_NE(distro, nullptr);
  // The page is read as the one at the row's own index address, whatever path the case gave its
  // listing, so a link to another host can be told from an entry of this index.
  util::Result<std::vector<std::string>> entries =
      readers::ListingEntries(c.html, distro->ReleaseIndexAddress());
  // Reading must succeed even for a page with no targets: that nothing was found is the outcome of
  // the next step, not an error of this one.
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  // Both sides are optionals, so an empty result equals only kNone, and a release found where none
  // is expected fails as much as a wrong one.
  EXPECT_EQ(NewestAmong(*distro, entries.value(), c.line), c.newest);
}

// Converts to the empty optional of a case's expected release; an empty string there would mean a
// release whose name is empty.
constexpr std::nullopt_t kNone = std::nullopt;

const std::vector<std::string> kRockyFolders = {"8/",
                                                "8.9/",
                                                "8.10/",
                                                "9/",
                                                "9.9/",
                                                "9.10/",
                                                "10.1-beta/",
                                                "Rocky-9.4-x86_64-dvd.torrent",
                                                "RPM-GPG-KEY-Rocky-9",
                                                "https://mirror.example.org/pub/rocky/11.0/"};

INSTANTIATE_TEST_SUITE_P(
    Listings, NewestInIndex,
    testing::Values(
        IndexCase{"RockyMinorAsNumber", "rocky", ApacheListing("/pub/rocky/", kRockyFolders), "",
                  "9.10"},
        IndexCase{"RockyLineEight", "rocky", ApacheListing("/pub/rocky/", kRockyFolders), "8",
                  "8.10"},
        IndexCase{"RockyLineOneIsNotTen", "rocky",
                  NginxListing("/pub/rocky/", {"9.4/", "10.0/", "1.0-beta/"}), "1", kNone},
        IndexCase{"RockyOnlyMajorsAndPreReleases", "rocky",
                  ApacheListing("/pub/rocky/", {"8/", "9/", "10.0-beta/", "current/"}), "", kNone},
        IndexCase{"RockyEmptyListing", "rocky", NginxListing("/pub/rocky/", {}), "", kNone},
        IndexCase{"AlmaPreReleaseNewest", "almalinux",
                  NginxListing("/almalinux/", {"8/", "8.10/", "9/", "9.4/", "10.0-beta/",
                                               "almalinux/", "vault/", "TIME"}),
                  "", "9.4"},
        // The repository's index: each major beside its newest point
        // release, which is the release.
        IndexCase{"AlmaPointReleaseNotMajor", "almalinux",
                  ApacheListing("/almalinux/", {"8/", "8.10/", "9/", "9.8/", "10/", "10.2/"}), "",
                  "10.2"},
        IndexCase{"AlmaLineNine", "almalinux",
                  ApacheListing("/almalinux/", {"8/", "8.10/", "9/", "9.8/", "10/", "10.2/"}), "9",
                  "9.8"},
        // The folders of a series and its point releases beside the
        // codenames' and a pre-release's (which of them holds an image is
        // read from their pages: see test_cdimage.py).
        IndexCase{"KubuntuFolders", "kubuntu",
                  ApacheListing("/kubuntu/releases/", {"24.04/", "24.04.1/", "24.10/",
                                                       "25.04-beta/", "noble/", "oracular/"}),
                  "", "24.10"},
        IndexCase{"KubuntuLine", "kubuntu",
                  ApacheListing("/kubuntu/releases/", {"24.04/", "24.04.1/", "24.10/"}), "24.04",
                  "24.04.1"},
        IndexCase{"LeapFolders", "opensuse",
                  ApacheListing("/distribution/leap/", {"15.5/", "15.6/", "16.0/", "16.1-beta/"}),
                  "", "16.0"},
        IndexCase{"LeapFortyTwoCameFirst", "opensuse",
                  ApacheListing("/distribution/leap/",
                                {"42.1/", "42.2/", "42.3/", "15.0/", "15.6/", "16.0/"}),
                  "", "16.0"},
        IndexCase{"LeapLineFortyTwo", "opensuse",
                  ApacheListing("/distribution/leap/", {"42.2/", "42.3/", "15.6/"}), "42", "42.3"},
        IndexCase{"MintTorrents", "linuxmint",
                  NginxListing("/torrents/", {"linuxmint-21.3-cinnamon-64bit.iso.torrent",
                                              "linuxmint-22-cinnamon-64bit.iso.torrent",
                                              "linuxmint-22.1-cinnamon-64bit.iso.torrent",
                                              "linuxmint-22.2-cinnamon-64bit-beta.iso.torrent",
                                              "lmde-7-cinnamon-64bit.iso.torrent"}),
                  "", "22.1"},
        IndexCase{"LmdeTorrents", "lmde",
                  NginxListing("/torrents/", {"linuxmint-22.1-cinnamon-64bit.iso.torrent",
                                              "lmde-5-cinnamon-64bit.iso.torrent",
                                              "lmde-6-cinnamon-64bit.iso.torrent"}),
                  "", "6"},
        // The folders' dates: the images' date is read in the newest one.
        IndexCase{"RaspiosFolders", "raspios",
                  ApacheListing("/raspios_arm64/images/",
                                {"raspios_arm64-2024-11-19/", "raspios_arm64-2025-05-13/",
                                 "raspios_arm64-2025-02-30/", "raspios_lite_arm64-2025-06-01/"}),
                  "", "2025-05-13"},
        IndexCase{"RaspiosLine", "raspios",
                  ApacheListing("/raspios_arm64/images/",
                                {"raspios_arm64-2024-11-19/", "raspios_arm64-2025-05-13/"}),
                  "2024", "2024-11-19"},
        IndexCase{"DebianPointReleases", "debian",
                  ApacheListing("/debian-cd/",
                                {"12.9.0/", "12.9.0-live/", "12.10.0/", "12.10.0-live/", "current/",
                                 "current-live/", "project/", "ls-lR.gz", "13.0.0-rc1/"}),
                  "", "12.10.0"},
        IndexCase{"DevuanAlphabeticalWithoutJessie", "devuan",
                  ApacheListing("/", {"devuan/", "devuan_ascii.torrent", "devuan_beowulf.torrent",
                                      "devuan_chimaera.torrent", "devuan_daedalus.torrent",
                                      "devuan_excalibur-rc1.torrent", "devuan_jessie.torrent",
                                      "devuan_Freia.torrent", "README.txt"}),
                  "", "daedalus"},
        IndexCase{
            "FedoraTorrentNames", "fedora",
            ApacheListing("/", {"torrents/Fedora-Server-dvd-x86_64-39.torrent",
                                "torrents/Fedora-Workstation-Live-x86_64-40.torrent",
                                "torrents/Fedora-Workstation-Live-x86_64-41_Beta.torrent",
                                "torrents/Fedora-KDE-Live-x86_64-9.torrent",
                                "https://fedoraproject.org/Fedora-Server-dvd-x86_64-99.torrent",
                                "torrents/Fedora-40-x86_64-CHECKSUM"}),
            "", "40"},
        IndexCase{"FreeBsdMagnetLists", "freebsd",
                  ApacheListing("/~jmg/", {"FreeBSD-13.4-R-magnet.txt", "FreeBSD-14.1-R-magnet.txt",
                                           "FreeBSD-15.0-ALPHA1-magnet.txt",
                                           "FreeBSD-14-R-magnet.txt", "public_html/"}),
                  "", "14.1"},
        IndexCase{"FreeBsdLineThirteen", "freebsd",
                  ApacheListing("/~jmg/", {"FreeBSD-13.3-R-magnet.txt", "FreeBSD-13.4-R-magnet.txt",
                                           "FreeBSD-14.1-R-magnet.txt"}),
                  "13", "13.4"},
        IndexCase{"KaliCurrentImages", "kali",
                  NginxListing("/base-images/current/",
                               {"SHA256SUMS", "kali-linux-2024.1-installer-amd64.iso",
                                "kali-linux-2024.1-installer-amd64.iso.torrent",
                                "kali-linux-2024.1-live-arm64.iso.torrent",
                                "kali-linux-rolling-live-amd64.iso"}),
                  "", "2024.1"},
        // The respin's images beside a weekly build's, which is no release.
        IndexCase{"KaliRespin", "kali",
                  NginxListing("/base-images/current/",
                               {"SHA256SUMS", "kali-linux-2025.1c-installer-amd64.iso",
                                "kali-linux-2025.1c-installer-amd64.iso.torrent",
                                "kali-linux-2025.1c-live-amd64.iso.torrent",
                                "kali-linux-2026-W41-installer-amd64.iso.torrent"}),
                  "", "2025.1c"},
        IndexCase{"NetBsdReleaseFolders", "netbsd",
                  ApacheListing("/pub/NetBSD/",
                                {"NetBSD-9.3/", "NetBSD-9.4/", "NetBSD-10.0/", "NetBSD-10.1_RC1/",
                                 "NetBSD-current/", "NetBSD-archive/", "iso/", "README"}),
                  "", "10.0"},
        IndexCase{"NetBsdThreePartsInLine", "netbsd",
                  NginxListing("/pub/NetBSD/", {"NetBSD-9.3/", "NetBSD-9.3.1/", "NetBSD-10.0/"}),
                  "9.3", "9.3.1"},
        IndexCase{"ParrotReleaseFolders", "parrot",
                  NginxListing("/direct///parrot/iso/",
                               {"5.3/", "6.0/", "6.1/", "6.2-beta/", "testing/", "current/"}),
                  "", "6.1"},
        IndexCase{"QubesTorrents", "qubes",
                  ApacheListing("/qubes/iso/",
                                {"Qubes-R4.1.2-x86_64.torrent", "Qubes-R4.2.0-rc5-x86_64.torrent",
                                 "Qubes-R4.2.1-x86_64.iso", "Qubes-R4.2.1-x86_64.torrent",
                                 "Qubes-R4.3.0-rc1-x86_64.torrent", "Qubes-R4.3-x86_64.torrent"}),
                  "", "4.2.1"},
        IndexCase{"TailsCutTextsAndCandidate", "tails",
                  ApacheListing("/torrents/files/",
                                {"tails-amd64-6.9.img.torrent", "tails-amd64-6.10.img.torrent",
                                 "tails-amd64-6.10.iso.torrent", "tails-amd64-6.11~rc1.img.torrent",
                                 "tails-amd64-6.12.iso.torrent"}),
                  "", "6.10"}),
    testsupport::CaseName());

// The feed's tag is its one entry; only its first two parts are the release.
// Its maker writes a "v", the release, a revision count and a commit, which
// may begin with digits or be nothing but digits.
TEST(NewestInFeed, IsTheTagsFirstTwoParts) {
  // The tags are handed over directly as entries, with no page to read, so this test covers only
  // the choice of the release. It needs the nixos row to be in the catalog.
  const Distro& nixos = *FindDistro("nixos");
  // The commits begin with a digit, begin with a letter, or are digits throughout; each tag must
  // give 25.05, with neither the revision count nor an all-digit commit taken as a further part of
  // the release.
  for (const char* tag :
       {"v25.05.810656.5b5be50345d4", "v25.05.810656.b5be50345d4a", "v25.05.810656.123456789012"})
    EXPECT_EQ(NewestAmong(nixos, std::vector<std::string>{tag}, ""), "25.05") << tag;
  // With a "v" the tag must be whole: these lack the commit, lack the count as well, join the
  // commit with a hyphen, or begin with a capital "V". None may fall back to its first two parts.
  for (const char* tag : {"v25.05", "v25.05.810656", "v25.05.810656-5b5be50345d4", "V25.05.1.a"})
    EXPECT_EQ(NewestAmong(nixos, std::vector<std::string>{tag}, ""), std::nullopt) << tag;
  // Without the "v" a shorter tag is enough: three parts give the first two, 24.05, and two parts
  // are the release as they stand. "v25.05.810656" above, also of three parts, is refused.
  const std::vector<std::string> build{"24.05.1234"};
  const std::vector<std::string> plain{"24.11"};
  // The release must open the tag; a name before it is not skipped, so this gives none.
  const std::vector<std::string> named{"nixos-24.05"};
  // One number has no second part to make a release of, so this gives none rather than "24".
  const std::vector<std::string> major{"24"};
  EXPECT_EQ(NewestAmong(nixos, build, ""), "24.05");
  EXPECT_EQ(NewestAmong(nixos, plain, ""), "24.11");
  EXPECT_EQ(NewestAmong(nixos, named, ""), std::nullopt);
  EXPECT_EQ(NewestAmong(nixos, major, ""), std::nullopt);
}

}  // namespace
}  // namespace distros
