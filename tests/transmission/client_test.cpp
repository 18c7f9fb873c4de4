// The daemon client against the scripted fake daemon: what goes on the wire,
// the session-id handshake, and every way an answer can fail.

#include "transmission/client.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_name.h"
#include "support/dialects.h"
#include "support/spawned_server.h"
#include "util/json_decode.h"

namespace transmission {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::HeaderValues;
using testsupport::PrintTo;
using Values = std::vector<std::string>;

const nlohmann::ordered_json kFields = {{"fields", {"id", "name"}}};

// A good answer: the request's own tag, "success" and these arguments.
json Success(const json& arguments = nullptr) { return testsupport::SuccessStep(arguments); }

// The "headers" member of a step: [[name, value]].
json OneHeader(const std::string& name, const std::string& value) {
  return json::array({json::array({name, value})});
}

json Refusal(const std::string& header, const std::string& id) {
  return {{"status", 409}, {"headers", OneHeader(header, id)}};
}

// The outcome of a call, its answer's arguments left aside.
util::Error CallOutcome(Client& client, const std::string& method = "torrent-get",
                        const nlohmann::ordered_json& arguments = kFields) {
  return client.Call(method, arguments).outcome();
}

// The error text of a call, or "" when it succeeded.
std::string CallError(Client& client, const std::string& method = "torrent-get",
                      const nlohmann::ordered_json& arguments = kFields) {
  util::Error error = CallOutcome(client, method, arguments);
  return error ? error.message() : "";
}

std::string RequestErrorPrefix(uint16_t port) {
  return "request error: Post \"http://127.0.0.1:" + std::to_string(port) + "/transmission/rpc\": ";
}

std::string SessionId(const json& request) {
  std::vector<std::string> ids = HeaderValues(request, "X-Transmission-Session-Id");
  EXPECT_EQ(ids.size(), 1u) << request.dump();
  return ids.empty() ? "<none>" : ids.front();
}

using testsupport::ShortLimit;

// A client for this host text, the other members of the endpoint as given.
util::Result<Client> CreateAt(const std::string& host, Endpoint endpoint) {
  endpoint.host = host;
  return Client::Create(endpoint);
}

// --- the request on the wire ------------------------------------------------

TEST(ClientRequest, PostsToTheRpcPathWithTheProtocolHeaders) {
  FakeDaemon daemon(json::array({Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& r = requests[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["path"], "/transmission/rpc");
  EXPECT_EQ(r["version"], "HTTP/1.1");
  EXPECT_EQ(HeaderValues(r, "Content-Type"), Values{"application/json"});
  EXPECT_EQ(HeaderValues(r, "User-Agent"), Values{kDefaultUserAgent});
  // Present, with an empty value, while no session id is known.
  EXPECT_EQ(HeaderValues(r, "X-Transmission-Session-Id"), Values{""});
  EXPECT_EQ(HeaderValues(r, "Authorization"), Values{"Basic Og=="});
  // The body is streamed: chunked, its length never announced, no 100-continue wait.
  EXPECT_TRUE(r["chunked"].get<bool>());
  EXPECT_EQ(HeaderValues(r, "Transfer-Encoding"), Values{"chunked"});
  EXPECT_EQ(HeaderValues(r, "Content-Length"), Values{});
  EXPECT_EQ(HeaderValues(r, "Expect"), Values{});
  EXPECT_EQ(HeaderValues(r, "Accept-Encoding"), Values{"gzip"});
}

TEST(ClientRequest, BodyIsTheEnvelopeAndANewline) {
  FakeDaemon daemon(json::array({Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& tag = requests[0]["json"]["tag"];
  ASSERT_TRUE(tag.is_number_integer()) << requests[0].dump();
  EXPECT_GE(tag.get<int64_t>(), 0);
  EXPECT_EQ(requests[0]["body"],
            R"({"method":"torrent-get","arguments":{"fields":["id","name"]},"tag":)" +
                std::to_string(tag.get<int64_t>()) + "}\n");
}

// Written in pieces (headers, body, last chunk), every exchange waited on
// more wake-ups of the daemon and of any relay between.
TEST(ClientRequest, EachRequestArrivesInOneSegment) {
  FakeDaemon daemon(json::array({Refusal("X-Transmission-Session-Id", "s1"), Success()}));
  Client client = daemon.client(ShortLimit());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);  // the refused one, its repeat, the next call
  for (const json& r : requests) {
    EXPECT_EQ(r["segments"], 1) << r.dump();
    EXPECT_TRUE(r["chunked"].get<bool>());
  }
}

TEST(ClientRequest, EveryCallDrawsANewTag) {
  FakeDaemon daemon(json::array({Success()}));
  Client client = daemon.client(ShortLimit());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0]["json"]["tag"], requests[1]["json"]["tag"]);
  EXPECT_NE(requests[1]["json"]["tag"], requests[2]["json"]["tag"]);
  EXPECT_NE(requests[0]["json"]["tag"], requests[2]["json"]["tag"]);
}

struct AuthCase {
  std::string user;
  std::string password;
  std::string header;
  friend void PrintTo(const AuthCase& c, std::ostream* os) {
    *os << '"' << c.user << "\" / \"" << c.password << '"';
  }
};

class ClientAuthorization : public testing::TestWithParam<AuthCase> {};

TEST_P(ClientAuthorization, SendsBasicCredentialsOnTheFirstRequest) {
  FakeDaemon daemon(json::array({Success()}));
  Endpoint settings = ShortLimit();
  settings.port = daemon.port();
  settings.user = GetParam().user;
  settings.password = GetParam().password;
  util::Result<Client> made = Client::Create(settings);
  ASSERT_TRUE(made.ok()) << made.error().message();
  ASSERT_EQ(CallError(made.value()), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(HeaderValues(requests[0], "Authorization"), Values{GetParam().header});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientAuthorization,
    testing::Values(AuthCase{"", "", "Basic Og=="}, AuthCase{"user", "pass", "Basic dXNlcjpwYXNz"},
                    AuthCase{"u", "", "Basic dTo="}, AuthCase{"", "p", "Basic OnA="},
                    // The password is taken whole, colons and all.
                    AuthCase{"a", "b:c", "Basic YTpiOmM="},
                    AuthCase{"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));

// --- the session-id handshake -----------------------------------------------

class ClientSessionId : public testing::TestWithParam<std::string> {};

TEST_P(ClientSessionId, RepeatsOnceWithTheNewIdAndKeepsItForLaterCalls) {
  FakeDaemon daemon(json::array({Refusal(GetParam(), "abc123"), Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client, "torrent-get"), "");
  ASSERT_EQ(CallError(client, "torrent-remove", {{"ids", json::array()}}), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(SessionId(requests[0]), "");
  EXPECT_EQ(SessionId(requests[1]), "abc123");
  EXPECT_EQ(SessionId(requests[2]), "abc123");
  // The repeat is the same request with a new tag; the later call goes once.
  EXPECT_EQ(requests[1]["json"]["method"], "torrent-get");
  EXPECT_EQ(requests[1]["json"]["arguments"], requests[0]["json"]["arguments"]);
  EXPECT_NE(requests[1]["json"]["tag"], requests[0]["json"]["tag"]);
  EXPECT_EQ(requests[2]["json"]["method"], "torrent-remove");
}

// The header's name is compared without regard to case.
INSTANTIATE_TEST_SUITE_P(HeaderNames, ClientSessionId,
                         testing::Values("X-Transmission-Session-Id", "x-transmission-session-id",
                                         "X-TRANSMISSION-SESSION-ID"));

TEST(ClientSessionIdRefusals, TwoInOneCallStopTheCall) {
  FakeDaemon daemon(json::array({Refusal("X-Transmission-Session-Id", "first"),
                                 Refusal("X-Transmission-Session-Id", "second"), Success()}));
  Client client = daemon.client(ShortLimit());
  const util::Error error = CallOutcome(client);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.message(),
            "CSRF token invalid 2 times in a row: stopping to avoid infinite loop");
  ASSERT_EQ(daemon.Requests().size(), 2u);
  EXPECT_EQ(error.kind(), util::ErrorKind::kDaemon);

  // The id of the last refusal is the one the next call carries.
  ASSERT_EQ(CallError(client), "");
  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(SessionId(requests[1]), "first");
  EXPECT_EQ(SessionId(requests[2]), "second");
}

TEST(ClientSessionIdRefusals, RefusalsWithoutAnIdStopAfterTwoRequests) {
  FakeDaemon daemon(json::array({{{"status", 409}}}));
  Client client = daemon.client(ShortLimit());
  EXPECT_EQ(CallError(client),
            "CSRF token invalid 2 times in a row: stopping to avoid infinite loop");
  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(SessionId(requests[1]), "");
}

// --- the dialect -------------------------------------------------------------

// The protocol of each request the daemon saw, in order.
std::vector<std::string> DialectsOf(const std::vector<json>& requests) {
  std::vector<std::string> dialects;
  for (const json& request : requests) dialects.push_back(request["dialect"]);
  return dialects;
}

const std::string kRpcVersionField = "X-Transmission-Rpc-Version";

TEST(ClientDialect, AnOfferOfJsonRpcOnTheFirstRefusalIsTakenByItsRepeat) {
  FakeDaemon daemon(json::array({testsupport::HandshakeStep("s1", "6.0.1"),
                                 testsupport::ReplyStep({{"torrents", json::array()}})}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");
  ASSERT_EQ(CallError(client, "torrent-remove",
                      {{"ids", {"0123456789abcdef0123456789abcdef01234567"}},
                       {"delete-local-data", true}}),
            "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first, before the daemon offered anything, in the legacy protocol;
  // its repeat, and every later call, in JSON-RPC, with the session id.
  EXPECT_EQ(requests[0]["json"]["method"], "torrent-get");
  const json& id = requests[1]["json"]["id"];
  ASSERT_TRUE(id.is_number_integer()) << requests[1].dump();
  EXPECT_EQ(requests[1]["body"],
            R"({"jsonrpc":"2.0","method":"torrent_get","params":{"fields":["id","name"]},"id":)" +
                std::to_string(id.get<int64_t>()) + "}\n");
  EXPECT_NE(id, requests[0]["json"]["tag"]);
  EXPECT_EQ(requests[2]["json"]["method"], "torrent_remove");
  EXPECT_EQ(
      requests[2]["json"]["params"],
      json({{"ids", {"0123456789abcdef0123456789abcdef01234567"}}, {"delete_local_data", true}}));
  EXPECT_NE(requests[2]["json"]["id"], id);
  for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(SessionId(requests[i]), "s1");
}

struct DialectCase {
  std::string name;
  std::optional<Dialect> chosen;  // by the settings; none: as the daemon offers
  json steps;
  int calls;
  std::vector<std::string> dialects;  // of each request
};

class ClientDialectChoice : public testing::TestWithParam<DialectCase> {};

// The first answer of the run decides, and nothing after it; a choice of
// the settings stands whatever the daemon offers.
TEST_P(ClientDialectChoice, SpeaksTheChosenProtocolFromThenOn) {
  FakeDaemon daemon(GetParam().steps);
  Endpoint endpoint = ShortLimit();
  endpoint.dialect = GetParam().chosen;
  Client client = daemon.client(endpoint);
  for (int call = 0; call < GetParam().calls; ++call) (void)CallOutcome(client);
  EXPECT_EQ(DialectsOf(daemon.Requests()), GetParam().dialects);
}

json Handshake(const std::string& id, const std::string& version_key) {
  const std::map<std::string, std::optional<std::string>> versions = {
      {"absent", std::nullopt}, {"jsonrpc", "6.0.1"}, {"older", "5.4.0"}, {"malformed", "6.0.x"}};
  return testsupport::HandshakeStep(id, versions.at(version_key));
}

json Reply() { return testsupport::ReplyStep(); }

const std::string kL = "legacy";
const std::string kJ = "jsonrpc";

INSTANTIATE_TEST_SUITE_P(
    Table, ClientDialectChoice,
    testing::Values(
        DialectCase{
            "NoVersion", {}, json::array({Handshake("a", "absent"), Reply()}), 2, {kL, kL, kL}},
        DialectCase{"OfferedVersion",
                    {},
                    json::array({Handshake("a", "jsonrpc"), Reply()}),
                    2,
                    {kL, kJ, kJ}},
        DialectCase{"FirstJsonRpcVersion",
                    {},
                    json::array({testsupport::HandshakeStep("a", "6.0.0"), Reply()}),
                    2,
                    {kL, kJ, kJ}},
        DialectCase{
            "OlderVersion", {}, json::array({Handshake("a", "older"), Reply()}), 2, {kL, kL, kL}},
        DialectCase{"MalformedVersion",
                    {},
                    json::array({Handshake("a", "malformed"), Reply()}),
                    2,
                    {kL, kL, kL}},
        DialectCase{"EmptyVersion",
                    {},
                    json::array({testsupport::HandshakeStep("a", ""), Reply()}),
                    2,
                    {kL, kL, kL}},
        // The field's name is compared without regard to case.
        DialectCase{
            "VersionFieldInLowerCase",
            {},
            json::array({{{"status", 409},
                          {"headers",
                           json::array({json::array({"X-Transmission-Session-Id", "a"}),
                                        json::array({"x-transmission-rpc-version", "6.0.1"})})}},
                         Reply()}),
            2,
            {kL, kJ, kJ}},
        // A first answer that is no refusal leaves the legacy protocol for
        // good, whatever a later refusal offers.
        DialectCase{"FirstAnswerNoRefusal",
                    {},
                    json::array({Reply(), Handshake("b", "jsonrpc"), Reply()}),
                    2,
                    {kL, kL, kL}},
        DialectCase{"FirstAnswerAFailure",
                    {},
                    json::array({{{"status", 500}}, Handshake("b", "jsonrpc"), Reply()}),
                    2,
                    {kL, kL, kL}},
        DialectCase{
            "LaterOffer",
            {},
            json::array({Handshake("a", "absent"), Reply(), Handshake("b", "jsonrpc"), Reply()}),
            2,
            {kL, kL, kL, kL}},
        DialectCase{
            "LaterRefusalWithoutVersion",
            {},
            json::array({Handshake("a", "jsonrpc"), Reply(), Handshake("b", "absent"), Reply()}),
            2,
            {kL, kJ, kJ, kJ}},
        // The second refusal of the first call already comes in JSON-RPC.
        DialectCase{"TwoRefusals",
                    {},
                    json::array({Handshake("a", "jsonrpc"), Handshake("b", "absent"), Reply()}),
                    2,
                    {kL, kJ, kJ}},
        DialectCase{"ChosenLegacy",
                    Dialect::kLegacy,
                    json::array({Handshake("a", "jsonrpc"), Reply()}),
                    2,
                    {kL, kL, kL}},
        DialectCase{"ChosenJsonRpc",
                    Dialect::kJsonRpc,
                    json::array({Handshake("a", "absent"), Reply()}),
                    2,
                    {kJ, kJ, kJ}},
        DialectCase{"ChosenJsonRpcOfferedToo",
                    Dialect::kJsonRpc,
                    json::array({Handshake("a", "jsonrpc"), Reply()}),
                    1,
                    {kJ, kJ}}),
    testsupport::CaseName());

TEST(ClientDialect, TheDaemonsJsonRpcRefusalIsOneOfTheRequest) {
  FakeDaemon daemon(json::array(
      {testsupport::HandshakeStep("s", "6.0.1"),
       testsupport::RefuseStep("Couldn't fetch torrent: Not Found (404)"),
       {{"refuse", "torrent_get"}, {"error_code", -32601}, {"error_message", "Method not found"}},
       {{"echo_tag", true},
        {"body",
         {{"jsonrpc", "2.0"}, {"error", {{"code", -32601}, {"message", "Method not found"}}}}}}}));
  Client client = daemon.client(ShortLimit());
  const util::Error refused = CallOutcome(client);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.message(),
            "http request ok but payload does not indicate success: Couldn't fetch torrent: Not "
            "Found (404)");
  EXPECT_EQ(refused.kind(), util::ErrorKind::kOther);
  // A fault of the protocol is the daemon's, with its own words.
  for (const char* words : {"torrent_get", "Method not found"}) {
    const util::Error failed = CallOutcome(client);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.message(),
              std::string("http request ok but payload does not indicate success: ") + words);
    EXPECT_EQ(failed.kind(), util::ErrorKind::kDaemon);
  }
}

// --- answers that fail the call ---------------------------------------------

struct AnswerCase {
  std::string name;
  json step;
  std::string error;
  bool prefix_only = false;  // the rest is the decoder's own wording
  // Whether the daemon failed itself, rather than read and refuse the
  // request: a run that goes on past a refusal stops at such a failure.
  util::ErrorKind kind = util::ErrorKind::kDaemon;
};

class ClientAnswer : public testing::TestWithParam<std::tuple<AnswerCase, Dialect>> {};

// In either dialect, the same words.
TEST_P(ClientAnswer, FailsWithItsText) {
  const auto& [answer, dialect] = GetParam();
  FakeDaemon daemon(json::array({answer.step}));
  Client client = daemon.client(testsupport::ShortLimitIn(dialect));
  util::Result<json> result = client.Call("torrent-get", kFields);
  // Failed answers are neither repeated nor handed to the caller.
  ASSERT_FALSE(result.ok()) << result.value().dump();
  const util::Error& error = result.error();
  if (answer.prefix_only)
    EXPECT_TRUE(error.message().starts_with(answer.error)) << error.message();
  else
    EXPECT_EQ(error.message(), answer.error);
  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["dialect"], dialect == Dialect::kJsonRpc ? "jsonrpc" : "legacy");
  EXPECT_EQ(error.kind(), answer.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientAnswer,
    testing::Combine(
        testing::Values(
            AnswerCase{"Unauthorized", {{"status", 401}}, "HTTP error 401: Unauthorized"},
            // The standard phrase, not the one the daemon sent.
            AnswerCase{"CustomReason",
                       {{"status", 500}, {"reason", "Something Odd"}},
                       "HTTP error 500: Internal Server Error"},
            AnswerCase{
                "CodeWithoutPhrase", {{"status", 299}, {"reason", "Whatever"}}, "HTTP error 299: "},
            AnswerCase{"NotFound", {{"status", 404}}, "HTTP error 404: Not Found"},
            AnswerCase{"NoContent", {{"status", 204}}, "HTTP error 204: No Content"},
            // A redirect is an answer like any other, not followed.
            AnswerCase{"Redirect",
                       {{"status", 301}, {"headers", OneHeader("Location", "/elsewhere")}},
                       "HTTP error 301: Moved Permanently"},
            // Only 200 is success, whatever the body says.
            AnswerCase{"SuccessStatusWithGoodBody",
                       {{"status", 201}, {"reply", nullptr}},
                       "HTTP error 201: Created"},
            AnswerCase{"NotJson",
                       {{"raw_body", "<html>oops</html>"}},
                       "can't unmarshall request answer body: ",
                       true},
            AnswerCase{
                "EmptyBody", {{"raw_body", ""}}, "can't unmarshall request answer body: ", true},
            AnswerCase{"JsonButNotAnObject",
                       {{"raw_body", "[1,2]"}},
                       "can't unmarshall request answer body: ",
                       true},
            AnswerCase{"NoTag",
                       {{"reply", nullptr}, {"no_tag", true}},
                       "http answer does not have a tag within it's payload"},
            AnswerCase{"WrongTag",
                       {{"reply", nullptr}, {"tag_offset", 1}},
                       "http request tag and answer payload tag do not match"},
            AnswerCase{"NotSuccess",
                       {{"refuse", "duplicate torrent"}, {"reply", {{"x", 1}}}},
                       "http request ok but payload does not indicate success: duplicate torrent",
                       false,
                       util::ErrorKind::kOther}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// The kind belongs to each error: a daemon that failed one call and then
// refuses the next has its refusal taken as one.
TEST(ClientAnswerKind, IsThatOfEachCallAlone) {
  const json refusal = {{"echo_tag", true}, {"body", {{"result", "duplicate torrent"}}}};
  FakeDaemon daemon(json::array({{{"status", 401}}, refusal, Success()}));
  Client client = daemon.client(ShortLimit());
  const util::Error unauthorized = CallOutcome(client);
  ASSERT_TRUE(unauthorized);
  EXPECT_EQ(unauthorized.kind(), util::ErrorKind::kDaemon);
  const util::Error refused = CallOutcome(client);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.message(),
            "http request ok but payload does not indicate success: duplicate torrent");
  EXPECT_EQ(refused.kind(), util::ErrorKind::kOther);
  EXPECT_FALSE(CallOutcome(client));
}

struct ArgumentsCase {
  std::string name;
  bool gzip;
};

class ClientArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ClientArguments, AreHandedToTheCaller) {
  json torrents = json::array();
  for (int i = 0; i < 200; ++i)
    torrents.push_back({{"id", i}, {"name", "debian-" + std::to_string(i)}});
  const json arguments = {{"torrents", torrents}};
  json step = Success(arguments);
  step["gzip"] = GetParam().gzip;
  FakeDaemon daemon(json::array({step}));
  Client client = daemon.client(ShortLimit());

  util::Result<json> result = client.Call("torrent-get", kFields, util::JsonPaths::Whole());
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value(), arguments);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ClientArguments,
                         testing::Values(ArgumentsCase{"Plain", false},
                                         ArgumentsCase{"Gzip", true}),
                         testsupport::CaseName());

// --- exchanges that fail -----------------------------------------------------

struct ExchangeCase {
  std::string name;
  json step;
  std::string cause;  // libcurl's words somewhere after the address
};

class ClientExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(ClientExchange, FailsWithTheHttpClientsText) {
  FakeDaemon daemon(json::array({GetParam().step}));
  Client client = daemon.client(ShortLimit());
  const util::Error error = CallOutcome(client);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.message().starts_with(RequestErrorPrefix(daemon.port()))) << error.message();
  EXPECT_NE(error.message().find(GetParam().cause), std::string::npos) << error.message();
  EXPECT_EQ(daemon.Requests().size(), 1u);
  EXPECT_EQ(error.kind(), util::ErrorKind::kDaemon);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientExchange,
    testing::Values(
        ExchangeCase{"Stalled", {{"stall", 10}}, "Operation timed out after"},
        ExchangeCase{
            "ClosedWithoutAnswer", {{"close_without_answer", true}}, "Empty reply from server"},
        ExchangeCase{
            "TruncatedBody",
            {{"echo_tag", true},
             {"truncate_body", true},
             {"body", {{"result", "success"}, {"arguments", {{"pad", std::string(64, 'x')}}}}}},
            "transfer closed with"}),
    testsupport::CaseName());

// The daemon fetches a torrent file before it answers torrent-add, so that
// call has a time limit of its own, and running past it is no failure of the
// daemon: it may still add the torrent. Every other call keeps the
// exchange's limit, and its time-out stays the daemon's failure.
struct TimeLimitCase {
  std::string name;
  std::string method;
  std::chrono::milliseconds timeout;
  std::chrono::milliseconds add_timeout;
  std::string error;  // after the request error's start; "" for success
  util::ErrorKind kind;
};

class ClientTimeLimit : public testing::TestWithParam<TimeLimitCase> {};

TEST_P(ClientTimeLimit, OfTorrentAddIsItsOwn) {
  const TimeLimitCase& c = GetParam();
  FakeDaemon daemon(json::array({{{"echo_tag", true},
                                  {"body", {{"result", "success"}, {"arguments", json::object()}}},
                                  {"stall", 2}}}));
  Endpoint endpoint = ShortLimit();
  endpoint.timeout = c.timeout;
  endpoint.add_timeout = c.add_timeout;
  Client client = daemon.client(endpoint);
  const util::Error error = CallOutcome(client, c.method);
  ASSERT_EQ(daemon.Requests().size(), 1u);
  if (c.error.empty()) {
    EXPECT_FALSE(error) << error.message();
    return;
  }
  ASSERT_TRUE(error);
  const std::string message = error.message();
  const std::string prefix = RequestErrorPrefix(daemon.port()) + "Operation timed out after ";
  EXPECT_TRUE(message.starts_with(prefix)) << message;
  EXPECT_TRUE(message.ends_with(c.error)) << message;
  EXPECT_EQ(error.kind(), c.kind);
}

using std::chrono::milliseconds;
INSTANTIATE_TEST_SUITE_P(
    Table, ClientTimeLimit,
    testing::Values(TimeLimitCase{"AddWithinItsOwnLimit", "torrent-add", milliseconds(1000),
                                  milliseconds(6000), "", util::ErrorKind::kOther},
                    TimeLimitCase{"AddPastItsOwnLimit", "torrent-add", milliseconds(6000),
                                  milliseconds(1000),
                                  " received; the daemon may still add the torrent later",
                                  util::ErrorKind::kOther},
                    TimeLimitCase{"GetPastTheExchangeLimit", "torrent-get", milliseconds(1000),
                                  milliseconds(6000), " received", util::ErrorKind::kDaemon}),
    testsupport::CaseName());

// A kept-alive connection that dies without a byte of answer cannot be told
// apart from one the daemon closed while it was idle, so the request goes out
// once more on a new connection. A new connection that dies the same way ends
// the call: the request is never sent a third time.
TEST(ClientExchangeOnReusedConnection, ResendsOnceOnANewConnection) {
  FakeDaemon daemon(json::array({Success(), {{"close_without_answer", true}}, Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");
  ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1]["connection"], 1);
  EXPECT_EQ(requests[2]["connection"], 2);
  EXPECT_EQ(requests[2]["body"], requests[1]["body"]);
}

TEST(ClientExchangeOnReusedConnection, FailsWhenTheNewConnectionDiesToo) {
  FakeDaemon daemon(json::array(
      {Success(), {{"close_without_answer", true}}, {{"close_without_answer", true}}, Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");
  const util::Error error = CallOutcome(client);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.message().starts_with(RequestErrorPrefix(daemon.port()))) << error.message();
  EXPECT_EQ(daemon.Requests().size(), 3u);
  EXPECT_EQ(error.kind(), util::ErrorKind::kDaemon);
}

// --- the connection -----------------------------------------------------------

TEST(ClientConnection, SeveralCallsShareOneConnection) {
  FakeDaemon daemon(json::array({Success()}));
  Client client = daemon.client(ShortLimit());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const json& r : requests) EXPECT_EQ(r["connection"], 1) << r.dump();
}

struct CloseCase {
  std::string name;
  json step;
};

class ClientReconnect : public testing::TestWithParam<CloseCase> {};

TEST_P(ClientReconnect, SendsTheNextCallOnANewConnection) {
  FakeDaemon daemon(json::array({GetParam().step, Success()}));
  Client client = daemon.client(ShortLimit());
  ASSERT_EQ(CallError(client), "");
  ASSERT_EQ(CallError(client), "");

  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["connection"], 1);
  EXPECT_EQ(requests[1]["connection"], 2);
  EXPECT_EQ(requests[1]["body"].get<std::string>().back(), '\n');  // sent whole
}

INSTANTIATE_TEST_SUITE_P(
    Closes, ClientReconnect,
    testing::Values(
        // The answer says "Connection: close".
        CloseCase{"Announced",
                  {{"echo_tag", true}, {"close_after", true}, {"body", {{"result", "success"}}}}},
        // The answer promises keep-alive, then the daemon closes anyway.
        CloseCase{"Unannounced",
                  {{"echo_tag", true},
                   {"close_after", true},
                   {"headers", OneHeader("Connection", "keep-alive")},
                   {"body", {{"result", "success"}}}}}),
    testsupport::CaseName());

// --- the address ------------------------------------------------------------------

class ClientBadAddress : public testing::TestWithParam<std::string> {};

TEST_P(ClientBadAddress, IsRejectedAtCreation) {
  util::Result<Client> made = CreateAt(GetParam(), ShortLimit());
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(made.error().message().starts_with("can't build a valid URL: "))
      << made.error().message();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ClientBadAddress,
                         testing::Values("bad host", "[::1", "127.0.0.1:80", "a\tb",
                                         // Escapes that decode to nothing.
                                         "%zz", "h%4", "%", "u:p@%zz"));

TEST(ClientBadAddress, AnInvalidEscapeIsABadHostAndNothingIsSent) {
  FakeDaemon daemon(json::array({Success()}));
  Endpoint settings = ShortLimit();
  settings.port = daemon.port();
  util::Result<Client> made = CreateAt("%zz", settings);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "can't build a valid URL: invalid address \"http://%zz:" +
                                        std::to_string(daemon.port()) +
                                        "/transmission/rpc\": Bad hostname");
  // A valid escape is decoded, as before.
  util::Result<Client> decoded = CreateAt("%31%32%37.0.0.1", settings);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message();
  ASSERT_EQ(CallError(decoded.value()), "");
  EXPECT_EQ(daemon.Requests().size(), 1u);
}

TEST(ClientAddress, EmptyHostFailsOnlyWhenCalled) {
  util::Result<Client> made = CreateAt("", ShortLimit());
  ASSERT_TRUE(made.ok()) << made.error().message();
  EXPECT_EQ(made.value().address(), "http://:9091/transmission/rpc");
  const util::Error error = CallOutcome(made.value());
  ASSERT_TRUE(error);
  EXPECT_TRUE(
      error.message().starts_with("request error: Post \"http://:9091/transmission/rpc\": "))
      << error.message();
  EXPECT_EQ(error.kind(), util::ErrorKind::kDaemon);
}

TEST(ClientAddress, PasswordInTheHostIsHiddenWhenTheAddressIsBad) {
  util::Result<Client> made = CreateAt("user:s3cret@bad host", ShortLimit());
  ASSERT_FALSE(made.ok());
  const std::string& error = made.error().message();
  EXPECT_TRUE(error.starts_with("can't build a valid URL: ")) << error;
  EXPECT_NE(error.find("user:***@bad host"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

// Passwords holding the characters that end an authority, or '@' and ':'.
class ClientPasswordInHost : public testing::TestWithParam<std::string> {};

TEST_P(ClientPasswordInHost, IsHiddenWhereverTheAddressIsShown) {
  const std::string password = GetParam();
  Endpoint settings = ShortLimit();
  settings.port = testsupport::FakeDaemon(json::array({Success()})).port();  // closed by now
  util::Result<Client> made = CreateAt("u:" + password + "@127.0.0.1", settings);
  const std::string error = made.ok() ? CallError(made.value()) : made.error().message();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find(password), std::string::npos) << error;
  EXPECT_NE(error.find("u:***@"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Passwords, ClientPasswordInHost,
                         testing::Values("pa/ss", "pa?ss", "pa#ss", "p@ss", "p:ss", "12/34",
                                         "a/b?c#d@e:f"));

TEST(ClientAnswerBound, AnAnswerLargerThanTheBoundIsRefusedInEitherDialect) {
  const json pad = {{"pad", std::string(5000, 'x')}};
  for (const Dialect dialect : {Dialect::kLegacy, Dialect::kJsonRpc}) {
    const std::string in = testsupport::DialectName(dialect);
    for (const bool gzip : {false, true}) {
      json step = testsupport::ReplyStep(pad);
      step["gzip"] = gzip;
      FakeDaemon daemon(json::array({step}));
      Endpoint settings = testsupport::ShortLimitIn(dialect);
      settings.max_answer_size = 4096;
      Client client = daemon.client(settings);
      util::Result<json> result = client.Call("torrent-get", kFields);
      ASSERT_FALSE(result.ok()) << in << gzip;
      EXPECT_EQ(result.error().message(),
                RequestErrorPrefix(daemon.port()) + "the answer is larger than 4 KiB")
          << in << gzip;
      EXPECT_EQ(result.error().kind(), util::ErrorKind::kDaemon) << in << gzip;
    }
    // Within the bound, the same answer is taken.
    FakeDaemon daemon(json::array({testsupport::ReplyStep(pad)}));
    Endpoint settings = testsupport::ShortLimitIn(dialect);
    settings.max_answer_size = 8192;
    Client client = daemon.client(settings);
    EXPECT_EQ(CallError(client), "") << in;
  }
}

TEST(ClientAddress, PasswordInTheHostIsHiddenWhenTheExchangeFails) {
  FakeDaemon daemon(json::array({{{"close_without_answer", true}}}));
  Endpoint settings = ShortLimit();
  settings.port = daemon.port();
  util::Result<Client> made = CreateAt("user:s3cret@127.0.0.1", settings);
  ASSERT_TRUE(made.ok()) << made.error().message();
  const std::string error = CallError(made.value());
  EXPECT_TRUE(error.starts_with("request error: Post \"http://user:***@127.0.0.1:" +
                                std::to_string(daemon.port()) + "/transmission/rpc\": "))
      << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace transmission
