#include "readers/get_response.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "readers/fetch_budget.h"
#include "support/shown_error.h"
#include "support/spawned_server.h"

namespace readers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::HeaderValues;
using testsupport::SpawnedServer;
using testsupport::TempDir;

// A loopback server of tests/support/serve.py with its own folder and routes.
class PageServer {
 public:
  PageServer(const fs::path& ca_dir, const json& routes, std::vector<std::string> extra = {},
             const std::string& kind = "https") {
    const fs::path routes_file = dir_.path() / "routes.json";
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

  std::vector<json> Events(const std::string& kind) const {
    std::vector<json> found;
    for (const json& event : server_->Requests())
      if (event.value("event", "") == kind) found.push_back(event);
    return found;
  }

 private:
  TempDir dir_;
  std::optional<SpawnedServer> server_;
};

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
    options.env = [this](const char* name) {
      auto it = env_.find(name);
      return it == env_.end() ? std::string() : it->second;
    };
    env_["SSL_CERT_FILE"] = (ca_dir_ / "ca.pem").string();
    return options;
  }

  util::Result<std::string> Fetch(const std::string& url,
                                  std::span<const std::string_view> headers = {}) {
    return FetchWith(url, Options(), headers);
  }

  util::Result<std::string> FetchWith(const std::string& url, http::FetchOptions options,
                                      std::span<const std::string_view> headers = {}) {
    auto body = GetResponse(url, headers, std::move(options));
    if (!body.ok()) return body.error();
    return http::ReadAll(*body.value());
  }

  static std::string ErrorOf(const util::Result<std::string>& result) {
    return result.ok() ? "(no error; body " + result.value() + ")"
                       : testsupport::ShownError(result.error());
  }

  TempDir ca_root_;
  fs::path ca_dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(GetResponseTest, SendsOnlyItsOwnHeaders) {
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

// The caller's fields go out in order, and only to the fetch they were given
// for: the address has no say in them.
TEST_F(GetResponseTest, SendsTheCallersFieldsInOrder) {
  PageServer server(ca_dir_, json::array({Route("/mirror/github/feed"), Route("/other/feed")}));
  constexpr std::string_view kAccept[] = {"Accept: application/one+json",
                                          "Accept: application/two+json"};
  ASSERT_TRUE(Fetch(server.Url("/other/feed"), kAccept).ok());
  ASSERT_TRUE(Fetch(server.Url("/mirror/github/feed")).ok());
  const auto requests = server.Events("request");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(HeaderValues(requests[0], "Accept"),
            (std::vector<std::string>{"application/one+json", "application/two+json"}));
  EXPECT_TRUE(HeaderValues(requests[1], "Accept").empty());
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
  PageServer server(ca_dir_,
                    json::array({
                        Route("/final", {{"body", "arrived"}}),
                        {{"redirect_chain", {{"prefix", "/nine"}, {"n", 9}, {"final", "/final"}}}},
                        {{"redirect_chain", {{"prefix", "/ten"}, {"n", 10}, {"final", "/final"}}}},
                    }));
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/nine/1"))), "(no error; body arrived)");
  const auto nine = server.Events("request");
  ASSERT_EQ(nine.size(), 10u);
  for (const json& request : nine)
    EXPECT_EQ(HeaderValues(request, "User-Agent"), std::vector<std::string>{"isoferry"});
  EXPECT_TRUE(HeaderValues(nine[0], "Referer").empty());
  EXPECT_EQ(HeaderValues(nine[1], "Referer"), std::vector<std::string>{server.Url("/nine/1")});

  EXPECT_EQ(ErrorOf(Fetch(server.Url("/ten/1"))), "Error while making request: Get \"" +
                                                      server.Url("/final") +
                                                      "\": stopped after 10 redirects\n");
  EXPECT_EQ(server.Events("request").size(), 20u);  // the refused target is never asked
}

TEST_F(GetResponseTest, RefusesARedirectFromHttpsToHttp) {
  PageServer plain(ca_dir_, json::array({Route("/landing", {{"body", "plain"}})}),
                   {"--mode", "plain"});
  const std::string target = plain.Url("/landing", "http");
  const std::string with_password =
      "http://u:s3cret@localhost:" + std::to_string(plain.port()) + "/landing";
  PageServer secure(
      ca_dir_, json::array({
                   Route("/down", {{"status", 302}, {"headers", {{"Location", target}}}}),
                   Route("/down-pw", {{"status", 301}, {"headers", {{"Location", with_password}}}}),
               }));
  EXPECT_EQ(ErrorOf(Fetch(secure.Url("/down"))), "Error while making request: Get \"" + target +
                                                     "\": refused redirect from https to http\n");
  EXPECT_EQ(ErrorOf(Fetch(secure.Url("/down-pw"))),
            "Error while making request: Get \"http://u:***@localhost:" +
                std::to_string(plain.port()) + "/landing\": refused redirect from https to http\n");
  EXPECT_TRUE(plain.Events("connection").empty());  // nothing asked of the http server
  EXPECT_EQ(secure.Events("request").size(), 2u);
}

TEST_F(GetResponseTest, DecodesGzip) {
  const std::string text(100000, 'g');
  PageServer server(ca_dir_, json::array({Route("/gz", {{"body", text}, {"gzip", true}})}));
  util::Result<std::string> body = Fetch(server.Url("/gz"));
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(body.value(), text);
}

TEST_F(GetResponseTest, HandsTheBodyOverInSmallPieces) {
  const std::string text(3 * 1000 * 1000, 'x');
  PageServer server(ca_dir_, json::array({Route("/big", {{"body", text}, {"gzip", true}})}));
  auto body = GetResponse(server.Url("/big"), {}, Options());
  ASSERT_TRUE(body.ok()) << body.error().message();
  std::vector<char> buffer(4 * 1000 * 1000);
  size_t total = 0, largest = 0;
  while (true) {
    util::Result<size_t> n = body.value()->Read(buffer.data(), buffer.size());
    ASSERT_TRUE(n.ok()) << n.error().message();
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
  env_.erase("SSL_CERT_FILE");
  const std::string error = ErrorOf(FetchWith(server.Url("/page"), options));
  EXPECT_EQ(error, "Error while making request: Get \"" + server.Url("/page") +
                       "\": SSL certificate problem: unable to get local issuer certificate\n");
  EXPECT_TRUE(server.Events("request").empty());
}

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

TEST_F(GetResponseTest, BoundsTheTlsHandshake) {
  PageServer server(ca_dir_, json::array(), {"--mode", "silent"});
  http::FetchOptions options = Options();
  options.handshake_timeout = std::chrono::seconds(1);
  EXPECT_EQ(
      ErrorOf(FetchWith(server.Url("/x"), options)),
      "Error while making request: Get \"" + server.Url("/x") + "\": TLS handshake timeout\n");
}

TEST_F(GetResponseTest, ReusesOneConnectionForSeveralFetches) {
  PageServer server(ca_dir_,
                    json::array({Route("/a", {{"body", "1"}}), Route("/b", {{"body", "2"}})}));
  for (const char* path : {"/a", "/b", "/a", "/b"}) ASSERT_TRUE(Fetch(server.Url(path)).ok());
  EXPECT_EQ(server.Events("request").size(), 4u);
  EXPECT_EQ(server.Events("connection").size(), 1u);
  EXPECT_EQ(server.Events("tls_handshake").size(), 1u);
}

// While a run's pages live, a body read whole is fetched once for the same
// address and fields; a failed fetch is no body to keep, and without a run's
// pages every call fetches.
TEST_F(GetResponseTest, ARunReadsABodyOnce) {
  PageServer server(ca_dir_,
                    json::array({Route("/a", {{"body", "1"}}), Route("/b", {{"body", "2"}}),
                                 Route("/gone", {{"status", 404}})}),
                    {"--mode", "plain"});
  const std::string a = server.Url("/a", "http");
  const std::string b = server.Url("/b", "http");
  const std::string gone = server.Url("/gone", "http");
  constexpr std::string_view kAccept[] = {"Accept: application/one+json"};
  const auto paths = [&] {
    std::vector<std::string> paths;
    for (const json& request : server.Events("request")) paths.push_back(request["target"]);
    return paths;
  };
  ASSERT_EQ(ErrorOf(GetBody(a)), "(no error; body 1)");
  ASSERT_EQ(ErrorOf(GetBody(a)), "(no error; body 1)");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/a", "/a"}));
  {
    const PagesOfRun run;
    for (const std::string& url : {a, b, a, b, gone, gone}) (void)GetBody(url);
    EXPECT_EQ(ErrorOf(GetBody(b)), "(no error; body 2)");
    ASSERT_TRUE(GetBody(a, kAccept).ok());
    ASSERT_TRUE(GetBody(a, kAccept).ok());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/a", "/a", "/a", "/b", "/gone", "/gone", "/a"}));
  }
  ASSERT_TRUE(GetBody(b).ok());
  EXPECT_EQ(paths().back(), "/b");
  EXPECT_EQ(paths().size(), 8u);
}

// The run keeps its latest bodies up to its bound: reading two pages that
// fill it makes the first be fetched again.
TEST_F(GetResponseTest, ARunKeepsItsLatestBodiesUpToABound) {
  const std::string half(PagesOfRun::kMaxKeptBytes / 2 + 1, 'x');
  PageServer server(ca_dir_,
                    json::array({Route("/a", {{"body", half}}), Route("/b", {{"body", half}}),
                                 Route("/small", {{"body", "s"}})}),
                    {"--mode", "plain"});
  const PagesOfRun run;
  for (const char* path : {"/a", "/b", "/b", "/a", "/small", "/a"})
    ASSERT_TRUE(GetBody(server.Url(path, "http")).ok()) << path;
  std::vector<std::string> paths;
  for (const json& request : server.Events("request")) paths.push_back(request["target"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/a", "/small"}));
}

// A host that is not loopback, answered by the proxy (which answers for any
// host); asked direct, it does not resolve, so the outcome tells the way.
constexpr const char* kFarPage = "https://pages.test/list";

TEST_F(GetResponseTest, GoesThroughTheProxyOfTheEnvironment) {
  PageServer proxy(ca_dir_, json::array({Route("/list", {{"body", "via proxy"}})}), {}, "proxy");
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  const std::string direct = "Error while making request: Get \"https://pages.test/list\": ";
  struct Case {
    std::map<std::string, std::string> env;
    bool proxied;
  };
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", proxy_url}}, true},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", proxy_url}}, true},
      {{{"HTTPS_PROXY", proxy_url}, {"https_proxy", "http://127.0.0.1:1"}}, true},
      {{{"HTTP_PROXY", proxy_url}, {"ALL_PROXY", proxy_url}, {"all_proxy", proxy_url}}, false},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "pages.test"}}, false},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", ""}, {"no_proxy", "PAGES.TEST"}}, false},
      {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "example.test"}, {"no_proxy", "pages.test"}},
       true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    env_.clear();
    http::FetchOptions options = Options();
    for (const auto& [name, value] : cases[i].env) env_[name] = value;
    const std::string outcome = ErrorOf(FetchWith(kFarPage, options));
    if (cases[i].proxied)
      EXPECT_EQ(outcome, "(no error; body via proxy)") << "case " << i;
    else
      EXPECT_TRUE(outcome.starts_with(direct)) << "case " << i << ": " << outcome;
  }
  size_t proxied_gets = 0;
  for (const json& request : proxy.Events("request")) proxied_gets += request["method"] == "GET";
  EXPECT_EQ(proxied_gets, 4u);
}

TEST_F(GetResponseTest, LoopbackNeverGoesThroughAProxy) {
  PageServer direct(ca_dir_, json::array({Route("/list", {{"body", "direct"}})}));
  PageServer proxy(ca_dir_, json::array({Route("/list", {{"body", "via proxy"}})}), {}, "proxy");
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  const std::string port = std::to_string(direct.port());
  for (const std::string host : {"localhost", "LOCALHOST", "127.0.0.1"}) {
    env_.clear();
    http::FetchOptions options = Options();
    env_["HTTPS_PROXY"] = env_["HTTP_PROXY"] = proxy_url;  // and no NO_PROXY at all
    EXPECT_EQ(ErrorOf(FetchWith("https://" + host + ":" + port + "/list", options)),
              "(no error; body direct)")
        << host;
  }
  EXPECT_TRUE(proxy.Events("connection").empty());
  EXPECT_EQ(direct.Events("request").size(), 3u);
}

TEST_F(GetResponseTest, EveryRedirectHopChoosesItsOwnWay) {
  PageServer direct(ca_dir_, json::array({Route("/list", {{"body", "direct"}})}));
  const std::string loopback = direct.Url("/list");
  PageServer proxy(
      ca_dir_,
      json::array({Route("/hop", {{"status", 302}, {"headers", {{"Location", loopback}}}}),
                   Route("/list", {{"body", "via proxy"}})}),
      {}, "proxy");
  PageServer back(
      ca_dir_,
      json::array({Route("/out", {{"status", 307}, {"headers", {{"Location", kFarPage}}}})}));
  http::FetchOptions options = Options();
  env_["HTTPS_PROXY"] = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Far host through the proxy, then loopback direct; and the other way.
  EXPECT_EQ(ErrorOf(FetchWith("https://pages.test/hop", options)), "(no error; body direct)");
  EXPECT_EQ(ErrorOf(FetchWith(back.Url("/out"), options)), "(no error; body via proxy)");
  std::vector<std::string> proxied;
  for (const json& request : proxy.Events("request"))
    if (request["method"] == "GET") proxied.push_back(request["target"]);
  EXPECT_EQ(proxied, (std::vector<std::string>{"/hop", "/list"}));
  EXPECT_EQ(direct.Events("request").size(), 1u);
}

// Redirects whose body comes after the header block, in a later write (the
// way many servers send them): the target is the answer's own Location.
TEST_F(GetResponseTest, FollowsARedirectWhoseBodyComesApart) {
  // Absolute and protocol-relative targets lead to another server.
  PageServer server(ca_dir_, json::array({Route("/p", {{"body", "landed 2"}}),
                                          Route("/abs", {{"body", "landed 3"}})}));
  const std::string origin = "https://localhost:" + std::to_string(server.port());
  struct Case {
    int status;
    std::string location;
    std::string lands_on;
  };
  const std::vector<Case> cases = {
      {301, "final?x=1", "/dir/final?x=1"},
      {302, "/a/../b/./final", "/b/final"},
      {303, "//localhost:" + std::to_string(server.port()) + "/p", "/p"},
      {307, origin + "/abs", "/abs"},
      {308, "../up?q=%20", "/up?q=%20"},
      {302, "later", "/dir/later"},  // the body a moment after the header block
  };
  json routes = json::array();
  for (size_t i = 0; i < cases.size(); ++i) {
    json answer = {{"status", cases[i].status},
                   {"headers", {{"Location", cases[i].location}}},
                   {"body", "<a href=x>moved</a>"},
                   {"body_apart", true}};
    if (i + 1 == cases.size()) answer["partial_then_stall"] = {0, 0.3};
    routes.push_back(Route("/dir/" + std::to_string(i), answer));
    const std::string path = cases[i].lands_on.substr(0, cases[i].lands_on.find('?'));
    if (i != 2 && i != 3) routes.push_back(Route(path, {{"body", "landed " + std::to_string(i)}}));
  }
  PageServer pieces(ca_dir_, routes);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ErrorOf(Fetch(pieces.Url("/dir/" + std::to_string(i)))),
              "(no error; body landed " + std::to_string(i) + ")")
        << cases[i].status;
  std::vector<std::string> targets;
  for (const json& request : pieces.Events("request")) targets.push_back(request["target"]);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/dir/0", "/dir/final?x=1", "/dir/1", "/b/final", "/dir/2",
                                      "/dir/3", "/dir/4", "/up?q=%20", "/dir/5", "/dir/later"}));
  EXPECT_EQ(server.Events("request").size(), 2u);
}

TEST_F(GetResponseTest, OtherCodesWithALocationAreTheAnswer) {
  PageServer server(
      ca_dir_, json::array({
                   Route("/300", {{"status", 300}, {"headers", {{"Location", "/x"}}}}),
                   Route("/304", {{"status", 304}, {"headers", {{"Location", "/x"}}}}),
                   Route("/bad", {{"status", 302}, {"headers", {{"Location", "http://[::1/x"}}}}),
               }));
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/300"))), "Error: 300 300 Multiple Choices\n");
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/304"))), "Error: 304 304 Not Modified\n");
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/bad"))),
            "Error while making request: Get \"http://[::1/x\": the redirect target could not be "
            "parsed: Bad IPv6 address\n");
  EXPECT_EQ(server.Events("request").size(), 3u);
}

TEST_F(GetResponseTest, ALargeRedirectBodyCostsOnlyTheConnection) {
  PageServer server(ca_dir_, json::array({
                                 Route("/big", {{"status", 302},
                                                {"headers", {{"Location", "/final"}}},
                                                {"body", std::string(2 * 1000 * 1000, 'r')}}),
                                 Route("/final", {{"body", "arrived"}}),
                             }));
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/big"))), "(no error; body arrived)");
  EXPECT_EQ(server.Events("connection").size(), 2u);
}

TEST_F(GetResponseTest, ReasonPhrasesAreShownEscaped) {
  PageServer server(ca_dir_,
                    json::array({Route(
                        "/odd", {{"status", 404}, {"reason", "Gone\x1b]0;owned\x07 \xc2\x85x"}})}));
  EXPECT_EQ(ErrorOf(Fetch(server.Url("/odd"))), "Error: 404 404 Gone\\x1b]0;owned\\a \\x85x\n");
}

// --- bounds -------------------------------------------------------------------

TEST_F(GetResponseTest, ABodyReadWholeHasASizeBound) {
  const std::string exactly(1000, 'x');
  PageServer server(ca_dir_,
                    json::array({
                        Route("/at", {{"body", exactly}}),
                        Route("/over", {{"body", exactly + "y"}}),
                        // Decoded size counts: 100 KB that packs small.
                        Route("/packed", {{"body", std::string(100000, 'z')}, {"gzip", true}}),
                        Route("/endless", {{"body", "<p>x"}, {"endless", true}}),
                    }));
  http::FetchOptions options = Options();
  options.max_body_size = 1000;
  EXPECT_EQ(ErrorOf(FetchWith(server.Url("/at"), options)), "(no error; body " + exactly + ")");
  for (const char* path : {"/over", "/packed", "/endless"})
    EXPECT_EQ(ErrorOf(FetchWith(server.Url(path), options)),
              "Get \"" + server.Url(path) + "\": the page is larger than 1000 bytes")
        << path;
}

TEST_F(GetResponseTest, AFetchHasATotalTimeLimit) {
  PageServer server(
      ca_dir_, json::array({
                   // 2 bytes a second: never too slow for the stall bound.
                   Route("/trickle", {{"body", std::string(100, 't')}, {"trickle", {2, 1.0}}}),
                   Route("/silent", {{"stall_before_headers", 30}}),
                   {{"redirect_chain", {{"prefix", "/hops"}, {"n", 9}, {"final", "/trickle"}}}},
               }));
  http::FetchOptions options = Options();
  options.time_limit = std::chrono::milliseconds(1500);
  for (const char* path : {"/trickle", "/hops/1"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf(FetchWith(server.Url(path), options)),
              "Get \"" + server.Url("/trickle") + "\": the fetch took longer than 1500 ms")
        << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << path;
  }
  EXPECT_EQ(ErrorOf(FetchWith(server.Url("/silent"), options)),
            "Error while making request: Get \"" + server.Url("/silent") +
                "\": the fetch took longer than 1500 ms\n");

  // Read alone gives the cause, for a streamed reader that names the address
  // in its own words.
  auto body = GetResponse(server.Url("/trickle"), {}, options);
  ASSERT_TRUE(body.ok());
  char chunk[64];
  util::Result<size_t> got = size_t{0};
  do got = body.value()->Read(chunk, sizeof chunk);
  while (got.ok() && got.value() > 0);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "the fetch took longer than 1500 ms");
  EXPECT_TRUE(body.value()->TimedOut());
}

// A budget that started `spent` before now, of ten minutes.
FetchBudget BudgetSpentFor(std::chrono::milliseconds spent) {
  return FetchBudget(std::chrono::minutes(10), std::chrono::steady_clock::now() - spent);
}

constexpr const char* kBudgetCause = "the distribution's fetches took longer than 10 minutes";

// Whichever of the fetch's time limit and the budget's end comes first ends
// the fetch, in the headers or in the body, and its error names that bound.
TEST_F(GetResponseTest, AFetchEndsAtItsLimitOrItsBudgetWhicheverComesFirst) {
  PageServer server(ca_dir_,
                    json::array({
                        Route("/trickle", {{"body", std::string(100, 't')}, {"trickle", {2, 1.0}}}),
                        Route("/silent", {{"stall_before_headers", 30}}),
                    }));
  using std::chrono::milliseconds;
  struct Bounds {
    milliseconds time_limit;
    milliseconds budget_left;
    std::string cause;
  };
  struct Phase {
    std::string path;
    std::string before;  // the error's words before the address
    std::string after;   // and after the cause
  };
  for (const Bounds& bounds : std::vector<Bounds>{
           {milliseconds(1500), std::chrono::minutes(1), "the fetch took longer than 1500 ms"},
           {std::chrono::minutes(1), milliseconds(1500), kBudgetCause},
       }) {
    for (const Phase& phase : std::vector<Phase>{
             {"/trickle", "", ""},
             {"/silent", "Error while making request: ", "\n"},
         }) {
      const FetchBudget budget = BudgetSpentFor(std::chrono::minutes(10) - bounds.budget_left);
      http::FetchOptions options = Options();
      options.time_limit = bounds.time_limit;
      EXPECT_EQ(
          ErrorOf(FetchWith(server.Url(phase.path), options)),
          phase.before + "Get \"" + server.Url(phase.path) + "\": " + bounds.cause + phase.after)
          << phase.path << ": " << bounds.cause;
    }
  }
}

// The budget's end is set once, for every fetch under it: one that ended at
// the budget's end leaves nothing for the next, which sends no request. The
// next distribution's budget starts afresh, and without one a fetch has its
// own bounds alone.
TEST_F(GetResponseTest, FetchesUnderOneBudgetShareIt) {
  PageServer server(
      ca_dir_,
      json::array({Route("/page", {{"body", "whole"}}),
                   Route("/trickle", {{"body", std::string(100, 't')}, {"trickle", {2, 1.0}}})}),
      {"--mode", "plain"});
  const std::string page = server.Url("/page", "http");
  const std::string trickle = server.Url("/trickle", "http");
  const auto requests = [&] { return server.Events("request").size(); };
  {
    const FetchBudget budget = BudgetSpentFor(std::chrono::minutes(10) - std::chrono::seconds(3));
    EXPECT_EQ(ErrorOf(Fetch(page)), "(no error; body whole)");
    EXPECT_EQ(ErrorOf(Fetch(trickle)), "Get \"" + trickle + "\": " + kBudgetCause);
    ASSERT_EQ(requests(), 2u);
    EXPECT_EQ(ErrorOf(Fetch(page)),
              "Error while making request: Get \"" + page + "\": " + kBudgetCause + "\n");
    EXPECT_EQ(requests(), 2u);
  }
  {
    const FetchBudget next(std::chrono::minutes(10));
    EXPECT_EQ(ErrorOf(Fetch(page)), "(no error; body whole)");
  }
  EXPECT_EQ(ErrorOf(Fetch(page)), "(no error; body whole)");
  EXPECT_EQ(requests(), 4u);
}

TEST_F(GetResponseTest, RefusesAnUnusableAddressWithoutSending) {
  EXPECT_EQ(ErrorOf(Fetch("https://exa mple.test/x")),
            "can't make a request for \"https://exa mple.test/x\": Bad hostname");
  EXPECT_EQ(ErrorOf(Fetch("file:///etc/passwd")),
            "can't make a request for \"file:///etc/passwd\": unsupported scheme");
  EXPECT_EQ(ErrorOf(Fetch("not an address")),
            "can't make a request for \"not an address\": Bad scheme");
}

TEST_F(GetResponseTest, StatusTextOverHttp2IsCodeAndStandardPhrase) {
  if (!fs::exists("/usr/sbin/nghttpd")) GTEST_SKIP() << "nghttpd is not installed";
  TempDir dir;
  fs::create_directories(dir.path() / "root");
  std::ofstream(dir.path() / "root" / "page.txt") << "over h2";
  SpawnedServer server("h2_server.py",
                       {"--ca-dir", ca_dir_.string(), "--root", (dir.path() / "root").string()},
                       dir.path());
  const std::string base = "https://localhost:" + std::to_string(server.port());
  EXPECT_EQ(ErrorOf(Fetch(base + "/page.txt")), "(no error; body over h2)");
  EXPECT_EQ(ErrorOf(Fetch(base + "/missing")), "Error: 404 404 Not Found\n");
}

}  // namespace
}  // namespace readers
