/*
 * Exercises two lookups over a JSON list of releases: the version the list calls latest, and the
 * address to submit for one named release. The bodies are strings built in memory, so no request
 * is made; the list's address is passed in and comes back at the head of the expected errors.
 * Small helpers assemble one well-formed list that the success cases and several failures share,
 * while the malformed bodies are written out where they are used. Errors are compared whole, so a
 * change of wording in the reader has to be made here too.
 */
#include "readers/release_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_name.h"

namespace readers {
namespace {

// Its path is there to show that a torrent path is joined to the origin below, not to the address
// of the list.
constexpr const char* kList = "https://list.test/api/v1/releng/releases/";
constexpr const char* kOrigin = "https://list.test";
// Every error expected here starts with this prefix, including those for a body that cannot be
// decoded.
const std::string kAt = std::string("Get \"") + kList + "\": ";

// One release as the list describes it: every field, the hashes and keys
// null where the release has none.
std::string Release(const std::string& version, bool available, const std::string& torrent_url,
                    const std::string& magnet_uri) {
  // The date is cut from fixed positions, 2025.11.01 giving 2025-11-01, so a version shorter than
  // eight characters makes substr throw. The version is spliced in unescaped and must hold no
  // quote or backslash. The torrent and magnet arguments are inserted as raw JSON: pass the word
  // null, or a string that brings its own quotes.
  return R"({"id": 1, "version": ")" + version + R"(", "kernel_version": "6.17.7",
    "release_date": ")" +
         version.substr(0, 4) + "-" + version.substr(5, 2) + "-" + version.substr(8, 2) +
         R"(", "available": )" + (available ? "true" : "false") +
         R"(, "info": "Release **notes**.", "iso_url": "/iso/)" + version + "/archlinux-" +
         version + R"(-x86_64.iso", "magnet_uri": )" + magnet_uri + R"(, "torrent_url": )" +
         torrent_url +
         R"(, "md5_sum": null, "sha1_sum": "0123456789abcdef0123456789abcdef01234567",
    "sha256_sum": null, "b2_sum": null, "pgp_fingerprint": "3E80CA1A8B89F69CBA57D98A76A5EF9054449A5C",
    "wkd_email": null, "created": "2025-11-01T09:00:00Z", "last_modified": "2025-11-01T10:00:00Z"})";
}

// The quotes are part of the result, since Release inserts it as a JSON value.
std::string Magnet(const std::string& version) {
  return "\"magnet:?xt=urn:btih:0a1b2c3d4e5f60718293a4b5c6d7e8f901234567&dn=archlinux-" + version +
         "-x86_64.iso\"";
}

// Quoted like the magnet, and starting with a single slash, the form that is accepted as a path on
// the server.
std::string Path(const std::string& version) {
  return "\"/releng/releases/" + version + "/torrent/\"";
}

// Newest first: 2025.12.01 is listed but not available yet, 2025.10.01 has
// no torrent file, 2025.09.01 neither torrent nor magnet.
const std::string kFixture =
    R"({"version": 1, "releases": [)" + Release("2025.12.01", false, Path("2025.12.01"), "null") +
    ", " + Release("2025.11.01", true, Path("2025.11.01"), Magnet("2025.11.01")) + ", " +
    Release("2025.10.01", true, "null", Magnet("2025.10.01")) + ", " +
    Release("2025.09.01", true, "null", "null") + ", " +
    Release("2025.08.01", true, "null", R"("magnet:?dn=archlinux-2025.08.01-x86_64.iso")") +
    R"(], "latest_version": "2025.11.01"})";

// The first entry, 2025.12.01, differs from the list's own latest_version, so taking the newest
// entry would fail here.
TEST(ReleaseList, LatestIsTheListsLatestVersionNotItsFirstRelease) {
  auto latest = LatestVersion(kFixture, kList);
  ASSERT_TRUE(latest.ok()) << latest.error().message();
  EXPECT_EQ(latest.value(), std::optional<std::string>("2025.11.01"));
}

// A list that names no latest version is still a valid list: the result is ok and holds an empty
// optional, not an error.
TEST(ReleaseList, NullOrMissingLatestIsNone) {
  for (const char* body : {R"({"releases": [], "latest_version": null})", R"({"releases": []})"}) {
    auto latest = LatestVersion(body, kList);
    ASSERT_TRUE(latest.ok()) << latest.error().message();
    EXPECT_EQ(latest.value(), std::nullopt) << body;
  }
}

struct Case {
  const char* name;
  std::string body;
  // The version to look up, which need not occur in the body.
  std::string release;
  // Decides how the text below is read: true for an address, false for an error.
  bool ok;
  std::string text;  // the address to submit, or the whole error
};

using testsupport::PrintTo;

class ReleaseListTorrent : public testing::TestWithParam<Case> {};

// The ASSERT in each branch ends the test before the result is asked for a value or an error it
// does not hold.
TEST_P(ReleaseListTorrent, GivesTheAddressOrFails) {
  const Case& c = GetParam();
  // The origin matters only where a torrent path is found; a magnet is expected back unchanged.
  auto torrent = TorrentOfRelease(c.body, kList, c.release, kOrigin);
  if (c.ok) {
    ASSERT_TRUE(torrent.ok()) << torrent.error().message();
    EXPECT_EQ(torrent.value(), c.text);
  } else {
    ASSERT_FALSE(torrent.ok()) << torrent.value();
    EXPECT_EQ(torrent.error().message(), c.text);
  }
}

// Starts with a space because it follows the version. It serves both a null magnet, as in
// 2025.09.01, and one without an info hash, as in 2025.08.01, whose link has only a dn part.
const std::string kNoTorrent =
    " of the release list has no torrent: its \"torrent_url\" is null and it has no "
    "\"magnet_uri\" with an info hash";

// Some rows differ from a valid one by little. "2025.11" is only a prefix of a listed version, and
// "//evil.test/t" starts with a slash yet names another host. In the row with a fault after the
// release, entry 1 already matches but entry 2 still fails the list, so a reader may not stop at
// its match. Entries are counted from 1 in the errors. GoogleTest needs the generated test names
// to be unique within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseListTorrent,
    testing::Values(
        Case{"TorrentPathMadeAbsolute", kFixture, "2025.11.01", true,
             "https://list.test/releng/releases/2025.11.01/torrent/"},
        Case{"UnavailableStillHasItsTorrent", kFixture, "2025.12.01", true,
             "https://list.test/releng/releases/2025.12.01/torrent/"},
        Case{"NullTorrentGivesTheMagnet", kFixture, "2025.10.01", true,
             "magnet:?xt=urn:btih:0a1b2c3d4e5f60718293a4b5c6d7e8f901234567&dn=archlinux-2025.10."
             "01-x86_64.iso"},
        Case{"NeitherTorrentNorMagnet", kFixture, "2025.09.01", false,
             kAt + "release 2025.09.01" + kNoTorrent},
        Case{"MagnetWithoutInfoHash", kFixture, "2025.08.01", false,
             kAt + "release 2025.08.01" + kNoTorrent},
        Case{"UnknownRelease", kFixture, "2025.07.01", false,
             kAt + "the release list names no release 2025.07.01"},
        Case{"ReleaseIsMatchedWhole", kFixture, "2025.11", false,
             kAt + "the release list names no release 2025.11"},
        Case{"UnprintableReleaseEscaped", kFixture, "2025\x1b[2J", false,
             kAt + "the release list names no release 2025\\x1b[2J"},
        Case{"TorrentOnAnotherHost",
             R"({"releases": [{"version": "1", "torrent_url": "//evil.test/t"}]})", "1", false,
             kAt + "the \"torrent_url\" of release 1 is no path on the server: //evil.test/t"},
        Case{"TorrentAnAbsoluteAddress",
             R"({"releases": [{"version": "1", "torrent_url": "https://evil.test/t"}]})", "1",
             false,
             kAt + "the \"torrent_url\" of release 1 is no path on the server: "
                   "https://evil.test/t"},
        Case{"TorrentNotAString", R"({"releases": [{"version": "1", "torrent_url": 5}]})", "1",
             false,
             kAt + "\"torrent_url\" of release 1 of the release list is neither a string nor "
                   "null"},
        Case{"MagnetNotAString",
             R"({"releases": [{"version": "1", "torrent_url": null, "magnet_uri": []}]})", "1",
             false,
             kAt + "\"magnet_uri\" of release 1 of the release list is neither a string nor "
                   "null"},
        Case{"ReleasesNotAList", R"({"releases": {"version": "1"}})", "1", false,
             kAt + "the release list has no \"releases\" array"},
        Case{"ReleasesMissing", R"({"version": 1})", "1", false,
             kAt + "the release list has no \"releases\" array"},
        Case{"EntryNotAnObject", R"({"releases": [{"version": "2"}, "1"]})", "1", false,
             kAt + "release 2 of the release list is not an object"},
        Case{"VersionNotAString", R"({"releases": [{"version": 2025.11}]})", "2025.11", false,
             kAt + "release 1 of the release list has no \"version\" string"},
        // Read one release at a time, the list still counts as decoded whole:
        // the first release of a version, the last of a member given twice.
        Case{"FirstOfAVersionCounts",
             R"({"releases": [{"version": "1", "torrent_url": "/a"},
                              {"version": "1", "torrent_url": "/b"}]})",
             "1", true, "https://list.test/a"},
        Case{"LastMemberOfAReleaseCounts",
             R"({"releases": [{"version": "1", "torrent_url": "/a", "torrent_url": "/b"}]})", "1",
             true, "https://list.test/b"},
        Case{"LastReleasesCounts",
             R"({"releases": [5], "releases": [{"version": "1", "torrent_url": "/b"}]})", "1", true,
             "https://list.test/b"},
        Case{"LastReleasesCountsWithItsFaults",
             R"({"releases": [{"version": "1", "torrent_url": "/a"}], "releases": [{}]})", "1",
             false, kAt + "release 1 of the release list has no \"version\" string"},
        Case{"AFaultAfterTheReleaseRefusesTheList",
             R"({"releases": [{"version": "1", "torrent_url": "/a"}, {"version": 2}]})", "1", false,
             kAt + "release 2 of the release list has no \"version\" string"},
        Case{"NotAnObject", "[]", "1", false,
             kAt + "cannot decode a JSON array as the release list, which is an object"},
        Case{"Truncated", R"({"releases": [)", "1", false, kAt + "unexpected end of JSON input"},
        Case{"NestedPastTheLimit",
             R"({"releases": [{"version": "1", "info": )" + std::string(100000, '[') +
                 std::string(100000, ']') + "}]}",
             "1", false, kAt + "the JSON document nests deeper than 64 levels"}),
    testsupport::CaseName());

TEST(ReleaseList, LatestRefusesWhatTorrentOfReleaseRefuses) {
  // The latest version is a proper string here, so the error can come only from the entry 5: the
  // releases are checked even when just the latest version is wanted.
  auto latest = LatestVersion(R"({"releases": [5], "latest_version": "1"})", kList);
  ASSERT_FALSE(latest.ok());
  EXPECT_EQ(latest.error().message(), kAt + "release 1 of the release list is not an object");
  // With no releases to fault, the number is the only thing wrong. Null would pass, as tested
  // above.
  auto wrong = LatestVersion(R"({"releases": [], "latest_version": 1})", kList);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message(),
            kAt + "\"latest_version\" of the release list is neither a string nor null");
}

}  // namespace
}  // namespace readers
