/*
 * Fetches pages with GetResponse from servers started on loopback and checks both the outcome and
 * what went over the wire. A test describes its routes as JSON, starts a PageServer with them and
 * fetches through the fixture, which turns a body or an error into one comparable string. The
 * server's event log then shows which requests, headers and connections really arrived. Servers
 * and client share the fixture's CA folder, and the client sees the fixture's env_ map in place of
 * the process environment.
 */
#include "common/get_response.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "support/spawned_server.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::HeaderValues;
using testsupport::SpawnedServer;
using testsupport::TempDir;

// A loopback server of tests/support/serve.py with its own folder and routes.
class PageServer {
 public:
  // The routes file has to be written before the server starts, since its path is among the
  // arguments. The words in extra go last, after the common ones.
  PageServer(const fs::path& ca_dir, const json& routes, std::vector<std::string> extra = {},
             const std::string& kind = "https") {
    const fs::path routes_file = dir_.path() / "routes.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server can read it.
    std::ofstream(routes_file) << routes.dump();
    std::vector<std::string> args = {kind, "--ca-dir", ca_dir.string(), "--routes",
                                     routes_file.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace("serve.py", args, dir_.path());
  }

  uint16_t port() const { return server_->port(); }
  std::string Url(const std::string& path, const std::string& scheme = "https") const {
    return scheme + "://localhost:" + std::to_string(port()) + path;
  }

  // Returns copies from the log as it is now. The log covers the server's whole life, so counts
  // add up over the fetches of a test. An event without the key counts as an empty kind and is
  // passed over.
  std::vector<json> Events(const std::string& kind) const {
    std::vector<json> found;
    for (const json& event : server_->Requests())
      if (event.value("event", "") == kind) found.push_back(event);
    return found;
  }

 private:
  // Declared before server_ so that it is destroyed after it: the folder outlasts the server that
  // uses it.
  TempDir dir_;
  std::optional<SpawnedServer> server_;
};

// Takes the answer by value and adds the path to that copy; with no answer given, the route holds
// nothing but its path.
json Route(const std::string& path, json answer = json::object()) {
  answer["path"] = path;
  return answer;
}

class GetResponseTest : public testing::Test {
 protected:
  GetResponseTest() : ca_dir_(ca_root_.path() / "ca") {}

  // The environment of the process under test: the test CA and nothing else
  // unless a test adds it.
  http::FetchOptions Options() {
    http::FetchOptions options;
    // Looks the name up in env_ at each call, so a test may change env_ after Options() and still
    // affect the fetch. It holds this, so the options must not outlive the fixture. A missing
    // variable and an empty one look the same to the caller.
    options.env = [this](const char* name) {
      auto it = env_.find(name);
      return it == env_.end() ? std::string() : it->second;
    };
    // A side effect on the fixture: each call to Options() puts the test CA back, so a test that
    // wants it gone must erase it afterwards.
    env_["SSL_CERT_FILE"] = (ca_dir_ / "ca.pem").string();
    return options;
  }

  util::Result<std::string> Fetch(const std::string& url) {
    return FetchWith(url, Options());
  }

  // A fetch can fail before there is a body, in GetResponse, or while the body is read, in
  // ReadAll. Both come back as the same kind of result.
  util::Result<std::string> FetchWith(const std::string& url, http::FetchOptions options) {
    auto body = GetResponse(url, std::move(options));
    if (!body.ok()) return body.error();
    return http::ReadAll(*body.value());
  }

  // Puts success and failure into one string, so a single comparison covers both and a failed one
  // prints what really happened.
  static std::string ErrorOf(const util::Result<std::string>& result) {
    return result.ok() ? "(no error; body " + result.value() + ")" : result.error().message();
  }

  // Must stay above ca_dir_, which the constructor builds from its path; members are initialised
  // in the order they are declared.
  TempDir ca_root_;
  fs::path ca_dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(GetResponseTest, SendsOnlyItsOwnHeaders) {
  // json::array is spelled out because the library reads a braced list of pairs that start with a
  // string as an object, which is what the inner braces here rely on.
  PageServer server(ca_dir_, json::array({Route("/page", {{"body", "text"}})}));
  ASSERT_EQ(ErrorOf(Fetch(server.Url("/page"))), "(no error; body text)");
  const auto requests = server.Events("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(HeaderValues(requests[0], "User-Agent"), std::vector<std::string>{"isoferry"});
  EXPECT_TRUE(HeaderValues(requests[0], "Accept").empty());
  EXPECT_TRUE(HeaderValues(requests[0], "Cookie").empty());
  EXPECT_EQ(HeaderValues(requests[0], "Accept-Encoding"), std::vector<std::string>{"gzip"});
}

// The host is localhost in both fetches, so the match is on the text of the whole address and not
// on the host name.
TEST_F(GetResponseTest, GithubAddressesGetTwoAcceptFieldsInOrder) {
  PageServer server(ca_dir_, json::array({Route("/mirror/github/feed"), Route("/GitHub/feed")}));
  ASSERT_TRUE(Fetch(server.Url("/mirror/github/feed")).ok());
  ASSERT_TRUE(Fetch(server.Url("/GitHub/feed")).ok());
  const auto requests = server.Events("request");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(HeaderValues(requests[0], "Accept"),
            (std::vector<std::string>{"application/vnd.github.v3.text-match+json",
                                      "application/vnd.github.moondragon+json"}));
  EXPECT_TRUE(HeaderValues(requests[1], "Accept").empty());  // the test is case-sensitive
}

TEST_F(GetResponseTest, StatusTest) {
  PageServer server(ca_dir_, json::array({
                                 Route("/200", {{"body", "ok"}}),
                                 Route("/299", {{"status", 299}, {"body", "odd"}}),
                                 Route("/204", {{"status", 204}}),
                                 Route("/404"),  // unknown: the server's 404 Not Found
                                 Route("/404-own", {{"status", 404}, {"reason", "Nope Not  Here"}}),
                                 Route("/500", {{"status", 500}}),
                                 Route("/302-no-location", {{"status", 302}}),
                             }));
  struct Case {
    std::string path;
    std::string outcome;
  };
  // Every 2xx code tried counts as success, even the unassigned 299 and a 204 without a body. In
  // the errors the code appears twice, because the status text itself begins with it. The server's
  // own reason is kept to the letter, double space included. A 302 without a Location can't be
  // followed and is reported like any other bad status.
  for (const Case& c : std::vector<Case>{
           {"/200", "(no error; body ok)"},
           {"/299", "(no error; body odd)"},
           {"/204", "(no error; body )"},
           {"/nothing-here", "Error: 404 404 Not Found\n"},
           {"/404-own", "Error: 404 404 Nope Not  Here\n"},
           {"/500", "Error: 500 500 Internal Server Error\n"},
           {"/302-no-location", "Error: 302 302 Found\n"},
       }) {
    EXPECT_EQ(ErrorOf(Fetch(server.Url(c.path))), c.outcome) << c.path;
  }
}

TEST_F(GetResponseTest, FollowsNineRedirectsAndRefusesTheTenth) {
  PageServer server(ca_dir_, json::array({
                                 Route("/final", {{"body", "arrived"}}),
                                 {{"redirect_chain", {{"prefix", "/nine"}, {"n", 9}, {"final", "/final"}}}},
                                 {{"redirect_chain", {{"prefix", "/ten"}, {"n", 10}, {"final", "/final"}}}},
                             }));
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/nine/1"))), "(no error; body arrived)");
  const auto nine = server.Events("request");
  // Nine redirects and the final page make ten requests.
  ASSERT_EQ(nine.size(), 10u);
  for (const json& request : nine)
    EXPECT_EQ(HeaderValues(request, "User-Agent"), std::vector<std::string>{"isoferry"});
  // The first request has no page before it, so no Referer; the next names the address that
  // redirected to it.
  EXPECT_TRUE(HeaderValues(nine[0], "Referer").empty());
  EXPECT_EQ(HeaderValues(nine[1], "Referer"), std::vector<std::string>{server.Url("/nine/1")});

  // Ten requests are answered with a redirect, and the eleventh, to /final, is refused. The error
  // names that target although it was never requested, so the log grows by ten, from 10 to 20.
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/ten/1"))),
            "Error while making request: Get \"" + server.Url("/final") +
                "\": stopped after 10 redirects\n");
  EXPECT_EQ(server.Events("request").size(), 20u);  // the refused target is never asked
}

TEST_F(GetResponseTest, NoRefererFromHttpsToHttp) {
  // Started first, because the redirect of the other server needs its port.
  PageServer plain(ca_dir_, json::array({Route("/landing", {{"body", "plain"}})}),
                   {"--mode", "plain"});
  PageServer secure(
      ca_dir_, json::array({Route("/down", {{"status", 302},
                                            {"headers", {{"Location", plain.Url("/landing", "http")}}}})}));
  EXPECT_EQ(ErrorOf(Fetch(secure.Url("/down"))), "(no error; body plain)");
  const auto landed = plain.Events("request");
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_TRUE(HeaderValues(landed[0], "Referer").empty());
  EXPECT_EQ(HeaderValues(landed[0], "User-Agent"), std::vector<std::string>{"isoferry"});
}

TEST_F(GetResponseTest, DecodesGzip) {
  const std::string text(100000, 'g');
  PageServer server(ca_dir_, json::array({Route("/gz", {{"body", text}, {"gzip", true}})}));
  util::Result<std::string> body = Fetch(server.Url("/gz"));
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(body.value(), text);
}

// The buffer is larger than the decoded body, so the limit on each piece must come from Read and
// not from the caller. A body of one repeated letter packs very small, so a little input could
// unfold into a huge piece.
TEST_F(GetResponseTest, HandsTheBodyOverInSmallPieces) {
  const std::string text(3 * 1000 * 1000, 'x');
  PageServer server(ca_dir_, json::array({Route("/big", {{"body", text}, {"gzip", true}})}));
  auto body = GetResponse(server.Url("/big"), Options());
  ASSERT_TRUE(body.ok()) << body.error().message();
  std::vector<char> buffer(4 * 1000 * 1000);
  size_t total = 0, largest = 0;
  while (true) {
    util::Result<size_t> n = body.value()->Read(buffer.data(), buffer.size());
    ASSERT_TRUE(n.ok()) << n.error().message();
    // A read of zero bytes marks the end of the body.
    if (n.value() == 0) break;
    total += n.value();
    largest = std::max(largest, n.value());
  }
  EXPECT_EQ(total, text.size());
  EXPECT_LE(largest, 64u * 1024);  // one delivery, not the whole decoded body
}

TEST_F(GetResponseTest, RejectsAnUntrustedCertificate) {
  PageServer server(ca_dir_, json::array({Route("/page")}));
  http::FetchOptions options = Options();
  // Has to follow Options(), which sets the variable. The lookup reads env_ only when asked, so
  // the erasure reaches the options already made.
  env_.erase("SSL_CERT_FILE");
  const std::string error = ErrorOf(FetchWith(server.Url("/page"), options));
  EXPECT_EQ(error, "Error while making request: Get \"" + server.Url("/page") +
                       "\": SSL certificate problem: unable to get local issuer certificate\n");
  // The handshake fails before the request is sent, so the server logs none.
  EXPECT_TRUE(server.Events("request").empty());
}

// The server would wait 60 seconds and the client gives up after 2. Only the start of the message
// is compared, which leaves open what follows "Operation too slow."
TEST_F(GetResponseTest, GivesUpOnASilentServer) {
  PageServer server(ca_dir_, json::array({Route("/slow", {{"stall_before_headers", 60}})}));
  http::FetchOptions options = Options();
  options.stall_timeout = std::chrono::seconds(2);
  const std::string error = ErrorOf(FetchWith(server.Url("/slow"), options));
  EXPECT_EQ(error.rfind("Error while making request: Get \"" + server.Url("/slow") +
                            "\": Operation too slow.",
                        0),
            0u)
      << error;
}

// Only the handshake limit is shortened, and its own wording shows that this limit ended the fetch
// and not the stall limit. No routes are needed, as no request gets that far.
TEST_F(GetResponseTest, BoundsTheTlsHandshake) {
  PageServer server(ca_dir_, json::array(), {"--mode", "silent"});
  http::FetchOptions options = Options();
  options.handshake_timeout = std::chrono::seconds(1);
  EXPECT_EQ(ErrorOf(FetchWith(server.Url("/x"), options)),
            "Error while making request: Get \"" + server.Url("/x") +
                "\": TLS handshake timeout\n");
}

// Each Fetch makes fresh options, so the open connection must be kept outside them, between calls
// of GetResponse. Four requests share one connection and one handshake.
TEST_F(GetResponseTest, ReusesOneConnectionForSeveralFetches) {
  PageServer server(ca_dir_, json::array({Route("/a", {{"body", "1"}}), Route("/b", {{"body", "2"}})}));
  for (const char* path : {"/a", "/b", "/a", "/b"}) ASSERT_TRUE(Fetch(server.Url(path)).ok());
  EXPECT_EQ(server.Events("request").size(), 4u);
  EXPECT_EQ(server.Events("connection").size(), 1u);
  EXPECT_EQ(server.Events("tls_handshake").size(), 1u);
}

TEST_F(GetResponseTest, GoesThroughTheProxyOfTheEnvironment) {
  // Both servers answer for localhost, so a fetch that goes direct stays on
  // loopback too and the logs tell which way it went.
  PageServer direct(ca_dir_, json::array({Route("/list", {{"body", "direct"}})}));
  PageServer proxy(ca_dir_, json::array({Route("/list", {{"body", "via proxy"}})}), {}, "proxy");
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  struct Case {
    std::map<std::string, std::string> env;
    std::string body;
  };
  // An empty HTTPS_PROXY gives way to https_proxy, but one with a value wins; port 1 in the third
  // row would make the fetch fail if the lower-case name were used. HTTP_PROXY and ALL_PROXY do
  // not touch an https address. NO_PROXY goes before no_proxy in the same way, and its host
  // matches in any letter case.
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", proxy_url}}, "via proxy"},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", proxy_url}}, "via proxy"},
      {{{"HTTPS_PROXY", proxy_url}, {"https_proxy", "http://127.0.0.1:1"}}, "via proxy"},
      {{{"HTTP_PROXY", proxy_url}, {"ALL_PROXY", proxy_url}, {"all_proxy", proxy_url}}, "direct"},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "localhost"}}, "direct"},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", ""}, {"no_proxy", "LOCALHOST"}}, "direct"},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "example.test"}, {"no_proxy", "localhost"}},
       "via proxy"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Clearing comes first: Options() then puts the CA back, and the row's variables are added
    // last.
    env_.clear();
    http::FetchOptions options = Options();
    for (const auto& [name, value] : cases[i].env) env_[name] = value;
    EXPECT_EQ(ErrorOf(FetchWith(direct.Url("/list"), options)),
              "(no error; body " + cases[i].body + ")")
        << "case " << i;
  }
  size_t proxied_gets = 0;
  // Only GET is counted, since an https fetch through a proxy first asks for a tunnel with
  // CONNECT. Rows 0, 1, 2 and 6 go through the proxy and the other three go direct.
  for (const json& request : proxy.Events("request")) proxied_gets += request["method"] == "GET";
  EXPECT_EQ(proxied_gets, 4u);
  EXPECT_EQ(direct.Events("request").size(), 3u);
}

// These errors have their own opening and no line break at the end, unlike those of a request that
// was tried. The file address must be refused by its scheme, or a fetch could read a local file.
TEST_F(GetResponseTest, RefusesAnUnusableAddressWithoutSending) {
  EXPECT_EQ(ErrorOf(Fetch("https://exa mple.test/x")),
            "can't make a request for \"https://exa mple.test/x\": Bad hostname");
  EXPECT_EQ(ErrorOf(Fetch("file:///etc/passwd")),
            "can't make a request for \"file:///etc/passwd\": unsupported scheme");
  EXPECT_EQ(ErrorOf(Fetch("not an address")),
            "can't make a request for \"not an address\": Bad scheme");
}

// HTTP/2 sends only the code and no reason, so "Not Found" has to be supplied on the client's side
// for the message to match the one over HTTP/1.1.
TEST_F(GetResponseTest, StatusTextOverHttp2IsCodeAndStandardPhrase) {
  if (!fs::exists("/usr/sbin/nghttpd")) GTEST_SKIP() << "nghttpd is not installed";
  TempDir dir;
  fs::create_directories(dir.path() / "root");
  std::ofstream(dir.path() / "root" / "page.txt") << "over h2";
  SpawnedServer server("h2_server.py", {"--ca-dir", ca_dir_.string(), "--root",
                                        (dir.path() / "root").string()},
                       dir.path());
  const std::string base = "https://localhost:" + std::to_string(server.port());
  EXPECT_EQ(ErrorOf(Fetch(base + "/page.txt")), "(no error; body over h2)");
  EXPECT_EQ(ErrorOf(Fetch(base + "/missing")), "Error: 404 404 Not Found\n");
}

}  // namespace
}  // namespace common
