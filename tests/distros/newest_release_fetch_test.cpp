// NewestRelease with its fetch, against a loopback page server standing in
// for a distribution's origin: what it gives, and the errors that name the
// index.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "distros/catalog.h"
#include "distros/newest_release.h"
#include "support/spawned_server.h"

namespace distros {
namespace {

using nlohmann::json;

// A plain-HTTP server of tests/support/serve.py on 127.0.0.1 with these
// routes; loopback is reached directly whatever the proxy settings say.
class IndexServer {
 public:
  explicit IndexServer(const json& routes) {
    const std::filesystem::path routes_file = dir_.path() / "routes.json";
    std::ofstream(routes_file) << routes.dump();
    server_.emplace(
        "serve.py",
        std::vector<std::string>{"https", "--mode", "plain", "--routes", routes_file.string()},
        dir_.path());
    origin_ = "http://127.0.0.1:" + std::to_string(server_->port());
  }

  // The row of `word` with its origin here.
  Distro Row(const char* word) const {
    Distro distro = *FindDistro(word);
    distro.origin = origin_;
    return distro;
  }
  const std::string& origin() const { return origin_; }

 private:
  testsupport::TempDir dir_;
  std::optional<testsupport::SpawnedServer> server_;
  std::string origin_;
};

json Page(const std::string& path, const std::string& body) {
  return {{"path", path}, {"body", body}, {"headers", {{"Content-Type", "text/html"}}}};
}

std::string Outcome(const util::Result<Latest>& newest) {
  return newest.ok() ? newest.value().release : "error: " + newest.error().message();
}

TEST(NewestReleaseFetch, ReadsTheIndexOfTheRowsOrigin) {
  const IndexServer server(
      json::array({Page("/pub/rocky/",
                        "<a href=\"../\">../</a><a href=\"8.10/\">8.10/</a>"
                        "<a href=\"9.4/\">9.4/</a><a href=\"10.0-beta/\">10.0-beta/</a>"),
                   Page("/empty/pub/rocky/", "<a href=\"9/\">9/</a>"),
                   {{"path", "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"},
                    {"body", R"({"tag_name":"24.05.1234","assets":[]})"}}}));
  const Distro rocky = server.Row("rocky");
  const std::string index = "\"" + server.origin() + "/pub/rocky/\"";
  EXPECT_EQ(Outcome(NewestRelease(rocky, "")), "9.4");
  EXPECT_EQ(Outcome(NewestRelease(rocky, "8")), "8.10");
  EXPECT_EQ(Outcome(NewestRelease(rocky, "1")),
            "error: Get " + index + ": no release of line 1 found in the release index");
  EXPECT_EQ(Outcome(NewestRelease(server.Row("nixos"), "")), "24.05");

  Distro empty = rocky;
  const std::string empty_origin = server.origin() + "/empty";
  empty.origin = empty_origin;
  EXPECT_EQ(
      Outcome(NewestRelease(empty, "")),
      "error: Get \"" + empty_origin + "/pub/rocky/\": no release found in the release index");
  // No route: the server's 404, as every page fetch reports it.
  EXPECT_EQ(Outcome(NewestRelease(server.Row("debian"), "")), "error: Error: 404 404 Not Found");
}

json Release(const std::string& version, const json& available) {
  return {{"version", version},
          {"available", available},
          {"torrent_url", "/releng/releases/" + version + "/torrent/"}};
}

json ReleaseList(const std::string& path, const json& latest) {
  const json list = {{"version", 1},
                     {"releases", json::array({Release("2026.01.01", true),
                                               Release("2025.12.15", false),
                                               Release("2025.12.01", true),
                                               Release("2025.11.01", true),
                                               Release("2024.12.01", "true"),
                                               Release("2024.11.01", nullptr),
                                               {{"version", "2024.10.01"}}})},
                     {"latest_version", latest}};
  return {{"path", path}, {"body", list.dump()}};
}

// The list's latest release may already be of a newer line than the one
// followed: a line's newest is the newest of its releases that the list has
// available.
TEST(NewestReleaseFetch, ALinesNewestIsItsNewestAvailableReleaseOfTheList) {
  const IndexServer server(json::array({ReleaseList("/api/v1/releng/releases/", "2026.01.01"),
                                        ReleaseList("/none/api/v1/releng/releases/", nullptr)}));
  const Distro archlinux = server.Row("archlinux");
  const std::string list = "\"" + server.origin() + "/api/v1/releng/releases/\"";
  EXPECT_EQ(Outcome(NewestRelease(archlinux, "")), "2026.01.01");
  EXPECT_EQ(Outcome(NewestRelease(archlinux, "2026")), "2026.01.01");
  EXPECT_EQ(Outcome(NewestRelease(archlinux, "2025")), "2025.12.01");
  EXPECT_EQ(Outcome(NewestRelease(archlinux, "2025.11")), "2025.11.01");
  // Only "available": true is available.
  EXPECT_EQ(Outcome(NewestRelease(archlinux, "2024")),
            "error: Get " + list + ": no release of line 2024 found in the release index");

  // No latest: the list names none as latest, but a line's releases stand.
  Distro no_latest = archlinux;
  const std::string none_origin = server.origin() + "/none";
  no_latest.origin = none_origin;
  EXPECT_EQ(Outcome(NewestRelease(no_latest, "")),
            "error: Get \"" + none_origin +
                "/api/v1/releng/releases/\": no release found in the release index");
  EXPECT_EQ(Outcome(NewestRelease(no_latest, "2025")), "2025.12.01");
}

}  // namespace
}  // namespace distros
