// The submission loop and the fixed-address distributions against the fake
// daemon: what is sent, what is logged, and where the loop stops.

#include "common/submission.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "distros/catalog.h"
#include "distros/sources.h"
#include "support/case_name.h"
#include "support/dialects.h"
#include "support/log_lines.h"
#include "support/logged.h"
#include "support/spawned_server.h"

namespace common {
namespace {

using nlohmann::json;
using testsupport::FakeDaemon;
using testsupport::Logged;
using testsupport::Outcome;
using testsupport::PrintTo;
using Lines = std::vector<std::string>;

using testsupport::ShortLimit;
json Answer(const json& arguments) { return testsupport::SuccessStep(arguments); }

json Added(const std::string& name) {
  return Answer({{"torrent-added", {{"id", 1}, {"name", name}, {"hashString", "00ff"}}}});
}

// The "filename" of each logged request, checking that each is a torrent-add
// carrying nothing else.
Lines SentFilenames(const FakeDaemon& daemon) {
  Lines filenames;
  for (const json& request : daemon.Requests()) {
    const json& sent = request["json"];
    EXPECT_EQ(sent["method"], "torrent-add") << request.dump();
    EXPECT_EQ(sent["arguments"].size(), 1u) << request.dump();
    filenames.push_back(sent["arguments"].value("filename", "<no filename>"));
  }
  return filenames;
}

// Submits the addresses as a run does.
util::Error Submit(transmission::Client& client, const Lines& addresses) {
  Submission submission{.client = &client};
  return SubmitTorrents(submission, addresses);
}

// --- one answer ---------------------------------------------------------------

struct AnswerCase {
  std::string name;
  json arguments;
  std::string line;
};

class SubmissionAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(SubmissionAnswer, LogsTheNameTheDaemonReports) {
  FakeDaemon daemon(json::array({Answer(GetParam().arguments)}));
  transmission::Client client = daemon.client(ShortLimit());
  const std::string address = "https://example.test/x.torrent";
  const Outcome outcome = Logged([&] { return Submit(client, {address}); });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.lines, Lines{GetParam().line});
  EXPECT_EQ(SentFilenames(daemon), Lines{address});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubmissionAnswer,
    testing::Values(AnswerCase{"Added",
                               {{"torrent-added", {{"id", 3}, {"name", "debian-12.iso"}}}},
                               "debian-12.iso added"},
                    // A torrent the daemon already held is logged the same way.
                    AnswerCase{"Duplicate",
                               {{"torrent-duplicate", {{"id", 3}, {"name", "tails.img"}}}},
                               "tails.img added"},
                    AnswerCase{"BothPrefersAdded",
                               {{"torrent-duplicate", {{"id", 1}, {"name", "old"}}},
                                {"torrent-added", {{"id", 2}, {"name", "new"}}}},
                               "new added"},
                    AnswerCase{"NameWithSpaces",
                               {{"torrent-added", {{"name", "Fedora 40 (x86_64)"}}}},
                               "Fedora 40 (x86_64) added"},
                    // The name is outside text: it cannot recolour, retitle or
                    // forge a line; other Unicode stays as it is.
                    AnswerCase{
                        "NameWithEscapes",
                        {{"torrent-added",
                          {{"name", "a\x1b[31mb\x1b]0;t\x07\n2099/01/01 00:00:00 x \xc3\xa9"}}}},
                        "a\\x1b[31mb\\x1b]0;t\\a\\n2099/01/01 00:00:00 x \xc3\xa9 added"}),
    testsupport::CaseName());

// --- the loop stops at the first failure -------------------------------------

constexpr const char* kAnyError = "";

struct FailureCase {
  std::string name;
  json step;          // the daemon's answer to the second request
  std::string error;  // the whole text, or its beginning when `prefix`
  bool prefix = false;
};

class SubmissionFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SubmissionFailure, KeepsTheFirstAndNeverSendsTheRest) {
  FakeDaemon daemon(json::array({Added("first"), GetParam().step, Added("third")}));
  transmission::Client client = daemon.client(ShortLimit());
  const Lines addresses = {"https://a.test/a", "https://a.test/b", "https://a.test/c",
                           "https://a.test/d"};
  const Outcome outcome = Logged([&] { return Submit(client, addresses); });

  ASSERT_NE(outcome.error, "");
  if (GetParam().prefix)
    EXPECT_TRUE(outcome.error.starts_with(GetParam().error)) << outcome.error;
  else
    EXPECT_EQ(outcome.error, GetParam().error);
  EXPECT_EQ(outcome.lines, Lines{"first added"});
  EXPECT_EQ(SentFilenames(daemon), (Lines{"https://a.test/a", "https://a.test/b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubmissionFailure,
    testing::Values(
        FailureCase{"HttpError",
                    {{"status", 500}},
                    "'torrent-add' rpc method failed: HTTP error 500: Internal Server Error"},
        FailureCase{"NotSuccess",
                    {{"echo_tag", true}, {"body", {{"result", "invalid or corrupt torrent file"}}}},
                    "'torrent-add' rpc method failed: http request ok but payload does not "
                    "indicate success: invalid or corrupt torrent file"},
        FailureCase{"TruncatedAnswer",
                    {{"echo_tag", true},
                     {"truncate_body", true},
                     {"body", {{"result", "success"}, {"arguments", {{"pad", "xxxxxxxxxxxx"}}}}}},
                    "'torrent-add' rpc method failed: request error: Post \"http://127.0.0.1:",
                    true},
        FailureCase{"Neither", Answer({{"torrent-removed", {{"name", "x"}}}}),
                    "RPC call went fine but neither 'torrent-added' nor 'torrent-duplicate' "
                    "result payload were found"},
        FailureCase{"NoArguments",
                    {{"echo_tag", true}, {"body", {{"result", "success"}}}},
                    "RPC call went fine but neither 'torrent-added' nor 'torrent-duplicate' "
                    "result payload were found"},
        // The wording for a nameless torrent is ours to choose; that it fails is not.
        FailureCase{"NoName", Answer({{"torrent-added", {{"id", 2}}}}), kAnyError, true},
        FailureCase{"NullName", Answer({{"torrent-added", {{"id", 2}, {"name", nullptr}}}}),
                    kAnyError, true},
        FailureCase{"DuplicateWithoutName", Answer({{"torrent-duplicate", {{"id", 2}}}}), kAnyError,
                    true}),
    testsupport::CaseName());

TEST(Submission, EmptyListSendsAndLogsNothing) {
  FakeDaemon daemon(json::array({Added("unused")}));
  transmission::Client client = daemon.client(ShortLimit());
  const Outcome outcome = Logged([&] { return Submit(client, {}); });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.lines, Lines{});
  EXPECT_TRUE(daemon.Requests().empty());
}

TEST(Submission, LogsOneLinePerTorrentInListOrder) {
  FakeDaemon daemon(json::array(
      {Added("one"), Answer({{"torrent-duplicate", {{"name", "two"}}}}), Added("three")}));
  transmission::Client client = daemon.client(ShortLimit());
  const Lines addresses = {"https://a.test/1", "http://a.test/2", "magnet:?xt=urn:btih:3"};
  const Outcome outcome = Logged([&] { return Submit(client, addresses); });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.lines, (Lines{"one added", "two added", "three added"}));
  EXPECT_EQ(SentFilenames(daemon), addresses);
}

// --- what a run learns, and a dry run --------------------------------------------

// What the daemon reported is kept in order, for the run to find the torrents
// it added; a hash the daemon leaves out is kept empty.
class SubmissionIn : public testing::TestWithParam<transmission::Dialect> {};

TEST_P(SubmissionIn, KeepsWhatTheDaemonReported) {
  const std::string hash(40, 'a');
  FakeDaemon daemon(
      json::array({testsupport::ReplyStep(
                       {{"torrent-added", {{"id", 1}, {"name", "one"}, {"hashString", hash}}}}),
                   testsupport::ReplyStep({{"torrent-duplicate", {{"id", 2}, {"name", "two"}}}})}));
  transmission::Client client = daemon.client(testsupport::ShortLimitIn(GetParam()));
  Submission submission{.client = &client};
  const Outcome outcome = Logged([&] {
    return SubmitTorrents(submission, {"https://a.test/1", "https://a.test/2"});
  });
  EXPECT_EQ(outcome.error, "");
  ASSERT_EQ(submission.added.size(), 2u);
  EXPECT_EQ(submission.added[0].hash, hash);
  EXPECT_EQ(submission.added[0].name, "one");
  EXPECT_EQ(submission.added[1].hash, "");
  EXPECT_EQ(submission.added[1].name, "two");
}

INSTANTIATE_TEST_SUITE_P(Both, SubmissionIn, testsupport::BothDialects(),
                         testsupport::DialectParamName());

// A dry run shows each address as a run would send it, password hidden and no
// byte raw, sends nothing, and refuses what a run refuses at the same place.
TEST(Submission, DryRunShowsAndSendsNothing) {
  FakeDaemon daemon(json::array({Added("unused")}));
  transmission::Client client = daemon.client(ShortLimit());
  Submission submission{.client = &client, .mode = SubmitMode::kDryRun};
  const Lines addresses = {"https://u:hunter2@a.test/1.torrent", "magnet:?xt=urn:btih:2&dn=\x1b",
                           "https://a.test/\x1b[31m", "/srv/x.torrent", "https://a.test/4"};
  const Outcome outcome = Logged([&] { return SubmitTorrents(submission, addresses); });
  EXPECT_EQ(outcome.error,
            "refused torrent address \"/srv/x.torrent\": not an absolute http or https address "
            "nor a magnet link");
  EXPECT_EQ(outcome.lines, (Lines{"would add https://u:***@a.test/1.torrent",
                                  "would add magnet:?xt=urn:btih:2&dn=\\x1b",
                                  "would add https://a.test/\\x1b[31m"}));
  EXPECT_TRUE(daemon.Requests().empty());
  EXPECT_TRUE(submission.added.empty());
}

// A run that only collects the addresses needs no daemon, logs nothing and
// keeps them as found, in order, stopping at what a run refuses.
TEST(Submission, CollectKeepsTheAddressesWithoutADaemon) {
  Submission submission{.client = nullptr, .mode = SubmitMode::kCollect, .labels = {"isoferry"}};
  const Lines addresses = {"https://u:hunter2@a.test/1.torrent", "magnet:?xt=urn:btih:2&dn=\x1b",
                           "file:///srv/x.torrent", "https://a.test/4"};
  const Outcome outcome = Logged([&] { return SubmitTorrents(submission, addresses); });
  EXPECT_EQ(outcome.error,
            "refused torrent address \"file:///srv/x.torrent\": not an absolute http or https "
            "address nor a magnet link");
  EXPECT_EQ(outcome.lines, Lines{});
  EXPECT_EQ(submission.collected, (Lines{addresses[0], addresses[1]}));
  EXPECT_TRUE(submission.added.empty());
  // Nothing to label, and no daemon to ask.
  EXPECT_FALSE(LabelAdded(submission, 0));
}

// --- labels on what was added ---------------------------------------------------

const std::string kHashA(40, 'a');
const std::string kHashB(40, 'B');
const Lines kFollowLabels = {"isoferry"};

json AddedWith(const char* member, const std::string& name, const json& hash) {
  json torrent = {{"id", 1}, {"name", name}};
  if (!hash.is_null()) torrent["hashString"] = hash;
  return Answer({{member, torrent}});
}

struct LabelCase {
  std::string name;
  std::vector<json> adds;  // the daemon's answers to the adds, in order
  size_t first;            // the entry of the submission the adds to label begin at
  json ids;                // of the one torrent-set, or null for none sent
  Lines labels = kFollowLabels;
};

class Labelling : public testing::TestWithParam<LabelCase> {};

// One torrent-set names exactly the torrents the daemon added since
// `first`, each by its whole hash, and nothing else is sent.
TEST_P(Labelling, NamesWhatTheDaemonAddedByHash) {
  const LabelCase& c = GetParam();
  json steps = json::array();
  for (const json& add : c.adds) steps.push_back(add);
  steps.push_back(Answer({}));
  FakeDaemon daemon(steps);
  transmission::Client client = daemon.client(ShortLimit());
  Submission submission{.client = &client, .mode = SubmitMode::kAdd, .labels = c.labels};
  Lines addresses;
  for (size_t i = 0; i < c.adds.size(); ++i)
    addresses.push_back("https://a.test/" + std::to_string(i));
  const Outcome outcome = Logged([&] {
    if (util::Error failed = SubmitTorrents(submission, addresses)) return failed;
    return LabelAdded(submission, c.first);
  });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.lines.size(), c.adds.size());  // a line for each add, none for the labels
  const std::vector<json> requests = daemon.Requests();
  ASSERT_EQ(requests.size(), c.adds.size() + !c.ids.is_null());
  if (c.ids.is_null()) return;
  EXPECT_EQ(requests.back()["json"]["method"], "torrent-set");
  EXPECT_EQ(requests.back()["json"]["arguments"], (json{{"ids", c.ids}, {"labels", c.labels}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Labelling,
    testing::Values(
        LabelCase{
            "EachAdded",
            {AddedWith("torrent-added", "one", kHashA), AddedWith("torrent-added", "two", kHashB)},
            0,
            {kHashA, kHashB}},
        // What the daemon already held keeps its labels; what has no whole
        // hash is never named.
        LabelCase{"NeitherHeldNorWithoutAWholeHash",
                  {AddedWith("torrent-duplicate", "held", kHashB),
                   AddedWith("torrent-added", "one", kHashA),
                   AddedWith("torrent-added", "no hash", nullptr),
                   AddedWith("torrent-added", "short hash", "00ff"),
                   AddedWith("torrent-added", "a number", 7),
                   AddedWith("torrent-added", "a selector", "recently-active")},
                  0,
                  {kHashA}},
        LabelCase{"OnlySinceTheFirst",
                  {AddedWith("torrent-added", "earlier", kHashA),
                   AddedWith("torrent-added", "this one", kHashB)},
                  1,
                  {kHashB}},
        LabelCase{"NothingAdded", {AddedWith("torrent-duplicate", "held", kHashA)}, 0, nullptr},
        LabelCase{"NothingSince", {AddedWith("torrent-added", "earlier", kHashA)}, 1, nullptr},
        // add gives no label.
        LabelCase{"NoLabels", {AddedWith("torrent-added", "one", kHashA)}, 0, nullptr, {}}),
    testsupport::CaseName());

// In JSON-RPC the labels travel in each torrent_add, and none is set
// afterwards; in the legacy dialect the add goes as it is and one
// torrent-set follows.
TEST(Labelling, TravelWithTheAddInJsonRpc) {
  for (const transmission::Dialect dialect :
       {transmission::Dialect::kLegacy, transmission::Dialect::kJsonRpc}) {
    SCOPED_TRACE(testsupport::DialectName(dialect));
    const bool jsonrpc = dialect == transmission::Dialect::kJsonRpc;
    FakeDaemon daemon(
        json::array({testsupport::ReplyStep(
                         {{"torrent-added", {{"id", 1}, {"name", "one"}, {"hashString", kHashA}}}}),
                     testsupport::ReplyStep()}));
    transmission::Client client = daemon.client(testsupport::ShortLimitIn(dialect));
    Submission submission{.client = &client, .mode = SubmitMode::kAdd, .labels = kFollowLabels};
    const Outcome outcome = Logged([&] {
      if (util::Error failed = SubmitTorrent(submission, "https://a.test/one")) return failed;
      return LabelAdded(submission, 0);
    });
    EXPECT_EQ(outcome.error, "");
    const std::vector<json> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), jsonrpc ? 1u : 2u);
    const json add = requests[0]["json"][testsupport::ArgumentsMember(dialect)];
    EXPECT_EQ(add.contains("labels"), jsonrpc);
    if (jsonrpc) {
      EXPECT_EQ(add["labels"], json(kFollowLabels));
    } else {
      EXPECT_EQ(requests[1]["json"]["method"], "torrent-set");
    }
  }
}

// A torrent-set that fails, or that the daemon refuses, is the daemon's
// failure: it has just added those torrents.
TEST(Labelling, FailureIsTheDaemons) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"status", 500}}, "'torrent-set' rpc method failed: HTTP error 500: Internal Server Error"},
      {{{"echo_tag", true}, {"body", {{"result", "labels must not contain commas"}}}},
       "'torrent-set' rpc method failed: http request ok but payload does not indicate success: "
       "labels must not contain commas"}};
  for (const auto& [step, error] : cases) {
    SCOPED_TRACE(error);
    FakeDaemon daemon(json::array({AddedWith("torrent-added", "one", kHashA), step}));
    transmission::Client client = daemon.client(ShortLimit());
    Submission submission{.client = &client, .labels = kFollowLabels};
    ASSERT_FALSE(SubmitTorrents(submission, {"https://a.test/1"}));
    const util::Error failed = LabelAdded(submission, 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.message(), error);
    EXPECT_EQ(failed.kind(), util::ErrorKind::kDaemon);
  }
}

// A dry run adds nothing and so labels nothing.
TEST(Labelling, DryRunSendsNothing) {
  FakeDaemon daemon(json::array({Answer({})}));
  transmission::Client client = daemon.client(ShortLimit());
  Submission submission{.client = &client, .mode = SubmitMode::kDryRun, .labels = kFollowLabels};
  submission.added.push_back({.hash = kHashA, .name = "shown", .already_held = false});
  EXPECT_FALSE(LabelAdded(submission, 0));
  EXPECT_TRUE(daemon.Requests().empty());
}

// --- what a distribution found for a release --------------------------------------

struct FoundCase {
  std::string name;
  size_t addresses;
  std::string release;
  std::string error;  // "" when every address is shown
};

class Found : public testing::TestWithParam<FoundCase> {};

// Nothing found, or more than a release has, is an error before anything is
// sent; the error names the release and where the distribution looked.
TEST_P(Found, IsSentWhenItIsARelease) {
  const FoundCase& c = GetParam();
  FakeDaemon daemon(json::array());
  transmission::Client client = daemon.client(ShortLimit());
  Submission submission{.client = &client, .mode = SubmitMode::kDryRun};
  Lines addresses;
  for (size_t i = 0; i < c.addresses; ++i)
    addresses.push_back("https://a.test/" + std::to_string(i) + ".torrent");
  const Outcome outcome = Logged(
      [&] { return SubmitFound(submission, addresses, c.release, "https://u:pw@a.test//"); });
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_EQ(outcome.lines.size(), c.error.empty() ? c.addresses : 0u);
  EXPECT_TRUE(daemon.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Found,
    testing::Values(
        FoundCase{"One", 1, "9.5", ""},
        FoundCase{"Nothing", 0, "9.5",
                  "no torrent found for release 9.5 at https://u:***@a.test/\\x1b/"},
        FoundCase{"NothingOfNoRelease", 0, "", "no torrent found at https://u:***@a.test/\\x1b/"},
        FoundCase{"AsManyAsAReleaseHas", kMaxTorrentsOfRelease, "9.5", ""},
        FoundCase{"MoreThanAReleaseHas", kMaxTorrentsOfRelease + 1, "9\u202e",
                  "too many torrents for release 9\\u202e at https://u:***@a.test/\\x1b/: 1025, "
                  "more than 1024"}),
    testsupport::CaseName());

// --- only addresses the daemon fetches are handed to it -------------------------

struct RefusedCase {
  std::string name;
  std::string address;
  std::string shown;  // as the error quotes it
};

class RefusedAddress : public testing::TestWithParam<RefusedCase> {};

// The daemon would read each of these as a file on its own disk. The one
// before it stays added; nothing is sent for it or after it.
TEST_P(RefusedAddress, EndsTheRunBeforeSendingIt) {
  FakeDaemon daemon(json::array({Added("first"), Added("second"), Added("third")}));
  transmission::Client client = daemon.client(ShortLimit());
  const Lines addresses = {"https://a.test/first", GetParam().address, "https://a.test/third"};
  const Outcome outcome = Logged([&] { return Submit(client, addresses); });
  EXPECT_EQ(outcome.error, "refused torrent address " + GetParam().shown +
                               ": not an absolute http or https address nor a magnet link");
  EXPECT_EQ(outcome.lines, Lines{"first added"});
  EXPECT_EQ(SentFilenames(daemon), Lines{"https://a.test/first"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedAddress,
    testing::Values(
        RefusedCase{"AbsolutePath", "/srv/torrents/x.torrent", "\"/srv/torrents/x.torrent\""},
        RefusedCase{"RelativePath", "x.torrent", "\"x.torrent\""},
        RefusedCase{"DotPath", "../x.torrent", "\"../x.torrent\""},
        RefusedCase{"Empty", "", "\"\""},
        RefusedCase{"FileScheme", "file:///etc/x.torrent", "\"file:///etc/x.torrent\""},
        RefusedCase{"DataScheme", "data:application/x-bittorrent;base64,ZDRlZQ==",
                    "\"data:application/x-bittorrent;base64,ZDRlZQ==\""},
        // The daemon compares the prefixes as written: these are file names to it.
        RefusedCase{"UpperCaseScheme", "HTTPS://a.test/x.torrent", "\"HTTPS://a.test/x.torrent\""},
        RefusedCase{"UpperCaseMagnet", "MAGNET:?xt=urn:btih:1", "\"MAGNET:?xt=urn:btih:1\""},
        RefusedCase{"LeadingSpace", " https://a.test/x.torrent", "\" https://a.test/x.torrent\""},
        RefusedCase{"SchemeRelative", "//a.test/x.torrent", "\"//a.test/x.torrent\""},
        RefusedCase{"NoHost", "https:///etc/x.torrent", "\"https:///etc/x.torrent\""},
        RefusedCase{"SchemeOnly", "http://", "\"http://\""},
        RefusedCase{"MagnetWithoutQuery", "magnet:xt=urn:btih:1", "\"magnet:xt=urn:btih:1\""},
        RefusedCase{"OtherScheme", "ftp://a.test/x.torrent", "\"ftp://a.test/x.torrent\""},
        // The password is never shown, and no byte of the address is raw.
        RefusedCase{"Password", "ftp://user:hunter2@a.test/x.torrent",
                    "\"ftp://user:***@a.test/x.torrent\""},
        RefusedCase{"ControlBytes", "x\n2099/01/01 00:00:00 \x1b[31m.torrent",
                    "\"x\\n2099/01/01 00:00:00 \\x1b[31m.torrent\""}),
    testsupport::CaseName());

// The smallest forms the daemon fetches (or reads as a magnet link) are sent.
TEST(AcceptedAddress, SmallestFormsAreSent) {
  const Lines addresses = {"http://h", "https://h", "https://127.0.0.1:1/x?y#z", "magnet:?"};
  FakeDaemon daemon(json::array({Added("1"), Added("2"), Added("3"), Added("4")}));
  transmission::Client client = daemon.client(ShortLimit());
  const Outcome outcome = Logged([&] { return Submit(client, addresses); });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(SentFilenames(daemon), addresses);
}

// --- the fixed-address distributions ------------------------------------------

// Adds the torrents of the distribution `word` through its row, as add does.
util::Error AddAs(const char* word, transmission::Client& client, const std::string& release) {
  const distros::Distro* distro = distros::FindDistro(word);
  if (distro == nullptr) return util::Error::Of(std::string("no row for ") + word);
  Submission submission{.client = &client};
  return distros::AddNewTorrents(*distro, distro->NewRecord(release), submission);
}

struct VariantCase {
  std::string name;
  const char* word;
  std::string release;
  Lines addresses;
};

class FixedAddressVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(FixedAddressVariant, SubmitsItsAddressesInOrder) {
  const VariantCase& c = GetParam();
  json steps = json::array();
  Lines expected_lines;
  for (size_t i = 0; i < c.addresses.size(); ++i) {
    steps.push_back(Added("torrent-" + std::to_string(i)));
    expected_lines.push_back("torrent-" + std::to_string(i) + " added");
  }
  FakeDaemon daemon(steps);
  transmission::Client client = daemon.client(ShortLimit());

  const Outcome outcome = Logged([&] { return AddAs(c.word, client, c.release); });
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(SentFilenames(daemon), c.addresses);
  EXPECT_EQ(outcome.lines, expected_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixedAddressVariant,
    testing::Values(
        VariantCase{"Tails",
                    "tails",
                    "6.0",
                    {"https://tails.net/torrents/files//tails-amd64-6.0.img.torrent",
                     "https://tails.net/torrents/files//tails-amd64-6.0.iso.torrent"}},
        VariantCase{
            "AlmaLinux",
            "almalinux",
            "9.3",
            {"https://repo.almalinux.org/almalinux/9.3/isos/aarch64/AlmaLinux-9.3-aarch64.torrent",
             "https://repo.almalinux.org/almalinux/9.3/isos/ppc64le/AlmaLinux-9.3-ppc64le.torrent",
             "https://repo.almalinux.org/almalinux/9.3/isos/s390x/AlmaLinux-9.3-s390x.torrent",
             "https://repo.almalinux.org/almalinux/9.3/isos/x86_64/AlmaLinux-9.3-x86_64.torrent"}},
        // From 10.0 on, the x86_64_v2 image comes after x86_64's.
        VariantCase{
            "AlmaLinuxTen",
            "almalinux",
            "10.0",
            {"https://repo.almalinux.org/almalinux/10.0/isos/aarch64/"
             "AlmaLinux-10.0-aarch64.torrent",
             "https://repo.almalinux.org/almalinux/10.0/isos/ppc64le/"
             "AlmaLinux-10.0-ppc64le.torrent",
             "https://repo.almalinux.org/almalinux/10.0/isos/s390x/AlmaLinux-10.0-s390x.torrent",
             "https://repo.almalinux.org/almalinux/10.0/isos/x86_64/AlmaLinux-10.0-x86_64.torrent",
             "https://repo.almalinux.org/almalinux/10.0/isos/x86_64_v2/"
             "AlmaLinux-10.0-x86_64_v2.torrent"}},
        // 9.10 is no 10: numbers compare as numbers.
        VariantCase{
            "AlmaLinuxNineTen",
            "almalinux",
            "9.10",
            {"https://repo.almalinux.org/almalinux/9.10/isos/aarch64/"
             "AlmaLinux-9.10-aarch64.torrent",
             "https://repo.almalinux.org/almalinux/9.10/isos/ppc64le/"
             "AlmaLinux-9.10-ppc64le.torrent",
             "https://repo.almalinux.org/almalinux/9.10/isos/s390x/AlmaLinux-9.10-s390x.torrent",
             "https://repo.almalinux.org/almalinux/9.10/isos/x86_64/"
             "AlmaLinux-9.10-x86_64.torrent"}},
        // An empty release is put in as empty text.
        VariantCase{
            "AlmaLinuxEmptyRelease",
            "almalinux",
            "",
            {"https://repo.almalinux.org/almalinux//isos/aarch64/AlmaLinux--aarch64.torrent",
             "https://repo.almalinux.org/almalinux//isos/ppc64le/AlmaLinux--ppc64le.torrent",
             "https://repo.almalinux.org/almalinux//isos/s390x/AlmaLinux--s390x.torrent",
             "https://repo.almalinux.org/almalinux//isos/x86_64/AlmaLinux--x86_64.torrent"}},
        VariantCase{"Debian",
                    "debian",
                    "12.5.0",
                    {"https://cdimage.debian.org/debian-cd/current//amd64/bt-dvd/"
                     "debian-12.5.0-amd64-DVD-1.iso.torrent",
                     "https://cdimage.debian.org/debian-cd/current//arm64/bt-dvd/"
                     "debian-12.5.0-arm64-DVD-1.iso.torrent",
                     "https://cdimage.debian.org/debian-cd/current//ppc64el/bt-dvd/"
                     "debian-12.5.0-ppc64el-DVD-1.iso.torrent",
                     "https://cdimage.debian.org/debian-cd/current//s390x/bt-dvd/"
                     "debian-12.5.0-s390x-DVD-1.iso.torrent"}},
        VariantCase{
            "Devuan", "devuan", "daedalus", {"https://files.devuan.org/devuan_daedalus.torrent"}},
        // The release goes in verbatim: a placeholder in it is not filled again,
        // and characters JSON escapes reach the daemon unchanged.
        VariantCase{"DevuanPlaceholderRelease",
                    "devuan",
                    "%s",
                    {"https://files.devuan.org/devuan_%s.torrent"}},
        VariantCase{"TailsOddRelease",
                    "tails",
                    "6.0&<\"x\">",
                    {"https://tails.net/torrents/files//tails-amd64-6.0&<\"x\">.img.torrent",
                     "https://tails.net/torrents/files//tails-amd64-6.0&<\"x\">.iso.torrent"}}),
    testsupport::CaseName());

// With the second of AlmaLinux's four additions failing, the first stays
// logged and the last two are never sent.
TEST(FixedAddressVariantFailure, StopsAtTheFailingAddress) {
  FakeDaemon daemon(json::array({Added("AlmaLinux-9.3-aarch64"), {{"status", 401}}}));
  transmission::Client client = daemon.client(ShortLimit());
  const Outcome outcome = Logged([&] { return AddAs("almalinux", client, "9.3"); });
  EXPECT_EQ(outcome.error, "'torrent-add' rpc method failed: HTTP error 401: Unauthorized");
  EXPECT_EQ(outcome.lines, Lines{"AlmaLinux-9.3-aarch64 added"});
  EXPECT_EQ(SentFilenames(daemon).size(), 2u);
}

}  // namespace
}  // namespace common
