// add and follow of the latest release, against a loopback page server
// standing in for a distribution's origin, with no PagesOfRun alive: what
// they submit, and that each page is read once.

#include "command/latest_release.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/submission.h"
#include "distros/sources.h"
#include "support/case_name.h"
#include "support/spawned_server.h"

namespace command {
namespace {

using nlohmann::json;

struct LatestCase {
  const char* name;
  const char* word;
  std::map<std::string, std::string> pages;  // body by path; any other path is 404
  const char* release;                       // what the index names as latest
};

using testsupport::PrintTo;

class LatestTorrents : public testing::TestWithParam<LatestCase> {};

// The requests of each path that `server` was asked for.
std::map<std::string, int> RequestsByPath(const testsupport::SpawnedServer& server) {
  std::map<std::string, int> asked;
  for (const json& event : server.Requests())
    if (event.value("event", "") == "request") ++asked[event.value("target", "")];
  return asked;
}

// What the torrents of the latest release are: those of the release it
// names, as `-relver R` finds them, and every page on the way is asked for
// once, whether or not a run keeps the pages it read.
TEST_P(LatestTorrents, AreTheReleasesOwnFoundInOnePass) {
  const LatestCase& c = GetParam();
  const testsupport::TempDir dir;
  json routes = json::array();
  for (const auto& [path, body] : c.pages)
    routes.push_back(
        {{"path", path}, {"body", body}, {"headers", {{"Content-Type", "text/html"}}}});
  std::ofstream(dir.path() / "routes.json") << routes.dump();
  const testsupport::SpawnedServer server(
      "serve.py", {"https", "--mode", "plain", "--routes", (dir.path() / "routes.json").string()},
      dir.path());
  distros::Distro distro = *distros::FindDistro(c.word);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  distro.origin = origin;

  util::Result<distros::Latest> latest = FindLatestRelease(distro, "");
  ASSERT_TRUE(latest.ok()) << latest.error().message();
  EXPECT_EQ(latest.value().release, c.release);
  common::Submission of_latest{.client = nullptr, .mode = common::SubmitMode::kCollect};
  const util::Error latest_added = AddLatestTorrents(distro, latest.value(), of_latest);
  EXPECT_FALSE(latest_added) << latest_added.message();
  const std::map<std::string, int> asked = RequestsByPath(server);
  for (const auto& [path, times] : asked) EXPECT_EQ(times, 1) << path;

  common::Submission of_release{.client = nullptr, .mode = common::SubmitMode::kCollect};
  const util::Error release_added =
      distros::AddNewTorrents(distro, distro.NewRecord(c.release), of_release);
  EXPECT_FALSE(release_added) << release_added.message();
  EXPECT_FALSE(of_latest.collected.empty());
  EXPECT_EQ(of_latest.collected, of_release.collected);
}

// An Ubuntu flavour's release folder lists its images' torrents by target.
std::string ReleaseFolder(const std::string& image) {
  return "<a href=\"../\">Parent Directory</a><a href=\"" + image + ".torrent\">" + image +
         ".torrent</a><a href=\"" + image + "\">" + image + "</a>";
}

// A page of Rocky's images: the link texts name the torrents.
std::string RockyImages(const std::string& arch) {
  const std::string torrent = "Rocky-9.4-" + arch + "-dvd.torrent";
  return "<a href=\"" + torrent + "\">" + torrent + "</a>";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LatestTorrents,
    testing::Values(
        // The index names folders made before their images: the newest has
        // no "release/" yet, the next one links its torrent.
        LatestCase{"FlavourFolders",
                   "ubuntu-mate",
                   {{"/ubuntu-mate/releases/",
                     "<a href=\"24.04.1/\">24.04.1/</a><a href=\"24.10/\">24.10/</a>"
                     "<a href=\"25.04/\">25.04/</a><a href=\"noble/\">noble/</a>"},
                    {"/ubuntu-mate/releases/24.10/release/",
                     ReleaseFolder("ubuntu-mate-24.10-desktop-amd64.iso")}},
                   "24.10"},
        // A release's folder links other files too: only its images' torrents.
        LatestCase{"OpensuseCurrent",
                   "opensuse",
                   {{"/distribution/openSUSE-current/offline/",
                     "<a href=\"Leap-16.0-offline-installer-x86_64.install.iso\">x</a>"},
                    {"/distribution/leap/16.0/offline/",
                     "<a href=\"Leap-16.0-offline-installer-x86_64.install.iso\">x</a>"
                     "<a href=\"Leap-16.0-offline-installer-x86_64.install.iso.sha256\">s</a>"}},
                   "16.0"},
        // An index that needs no page to tell its release: add reads the
        // pages after it.
        LatestCase{"ListedRelease",
                   "rocky",
                   {{"/pub/rocky/", "<a href=\"9/\">9/</a><a href=\"9.4/\">9.4/</a>"},
                    {"/pub/rocky/9.4/isos/aarch64/", RockyImages("aarch64")},
                    {"/pub/rocky/9.4/isos/ppc64le/", RockyImages("ppc64le")},
                    {"/pub/rocky/9.4/isos/s390x/", RockyImages("s390x")},
                    {"/pub/rocky/9.4/isos/x86_64/", RockyImages("x86_64")}},
                   "9.4"}),
    testsupport::CaseName());

}  // namespace
}  // namespace command
