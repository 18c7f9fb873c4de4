// How follow reads its words: the distributions, the line and the two
// switches, and the errors found before anything is sent: its own, and the
// ends its flags decide (their exact texts are covered through the binary).

#include "command/follow/follow_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/case_name.h"

namespace command {
namespace {

using testsupport::PrintTo;
using Words = std::vector<std::string>;

Words WordsOf(const std::vector<const distros::Distro*>& distros) {
  Words words;
  for (const distros::Distro* distro : distros) words.emplace_back(distro->word);
  return words;
}

struct RequestCase {
  std::string name;
  Words words;
  Words distros;
  std::string line;
  bool dry_run = false;
  bool remove_now = false;
  Words left_out = {};
};

class FollowRequestRead : public testing::TestWithParam<RequestCase> {};

TEST_P(FollowRequestRead, GivesTheDistributionsLineAndSwitches) {
  const RequestCase& c = GetParam();
  ReadOrEnd<FollowRequest> read = ReadFollowRequest(c.words);
  ASSERT_TRUE(std::holds_alternative<FollowRequest>(read));
  const FollowRequest& request = std::get<FollowRequest>(read);
  EXPECT_EQ(WordsOf(request.distros), c.distros);
  EXPECT_EQ(WordsOf(request.left_out), c.left_out);
  EXPECT_EQ(request.line, c.line);
  EXPECT_EQ(request.dry_run, c.dry_run);
  EXPECT_EQ(request.remove_now, c.remove_now);
}

// Every word of the catalog, in its order, but those that ended their
// torrents: what "all" stands for.
Words CatalogWords() {
  Words words;
  for (const distros::Distro& distro : distros::Catalog())
    if (distro.word != "freebsd" && distro.word != "tails") words.emplace_back(distro.word);
  return words;
}

const Words kEvery = CatalogWords();

INSTANTIATE_TEST_SUITE_P(
    Table, FollowRequestRead,
    testing::Values(
        RequestCase{"One", {"-distro", "rocky"}, {"rocky"}, ""},
        // In the order given, each once.
        RequestCase{"Several", {"-distro=debian,rocky,debian"}, {"debian", "rocky"}, ""},
        // Those that ended their torrents are left out, and said so.
        RequestCase{"All", {"-distro", "all"}, kEvery, "", false, false, {"freebsd", "tails"}},
        RequestCase{"Line", {"-relver", "9", "-distro", "rocky"}, {"rocky"}, "9"},
        // latest is the newest release of any line.
        RequestCase{"Latest", {"-distro", "rocky", "-relver", "latest"}, {"rocky"}, ""},
        RequestCase{"DryRun", {"-n", "-distro", "rocky"}, {"rocky"}, "", true, false},
        RequestCase{"Now", {"--now", "--distro", "rocky"}, {"rocky"}, "", false, true},
        RequestCase{"BothSwitches",
                    {"-n=true", "-now", "-distro", "rocky", "--"},
                    {"rocky"},
                    "",
                    true,
                    true}),
    testsupport::CaseName());

struct RefusedCase {
  std::string name;
  Words words;
  std::string error;
};

class FollowRequestRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(FollowRequestRefused, BeforeAnythingIsSent) {
  ReadOrEnd<FollowRequest> read = ReadFollowRequest(GetParam().words);
  ASSERT_TRUE(std::holds_alternative<Ending>(read));
  const Ending& end = std::get<Ending>(read);
  EXPECT_FALSE(end.flags());
  ASSERT_TRUE(end.error());
  EXPECT_EQ(end.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowRequestRefused,
    testing::Values(
        RefusedCase{"Unknown", {"-distro", "rocky,nosuch"}, "unknown distro: nosuch"},
        RefusedCase{"CaseMatters", {"-distro", "Rocky"}, "unknown distro: Rocky"},
        // all stands alone.
        RefusedCase{"AllInAList", {"-distro", "all,rocky"}, "unknown distro: all"},
        RefusedCase{"Empty", {"-distro", ""}, "unknown distro: \"\""},
        RefusedCase{"TrailingComma", {"-distro", "rocky,"}, "unknown distro: \"\""},
        RefusedCase{"ControlBytes", {"-distro", "rocky,\x1b[2J"}, "unknown distro: \\x1b[2J"},
        // One that ended its torrents is refused by name.
        RefusedCase{"Ended",
                    {"-distro", "rocky,tails"},
                    "tails publishes no torrents from 7.4 on: it dropped BitTorrent downloads"},
        RefusedCase{"EndedWithLine",
                    {"-distro", "freebsd", "-relver", "13"},
                    "freebsd publishes no torrents from 14.0 on: no magnet list exists for 14.0 "
                    "or later"},
        // An unset variable in -relver "$LINE" must not widen what is retired.
        RefusedCase{"EmptyLine",
                    {"-distro", "rocky", "-relver", ""},
                    "leave -relver out to follow the latest release: the line is empty"},
        RefusedCase{"GlobLine",
                    {"-distro", "rocky", "-relver", "*"},
                    "leave -relver out to follow the latest release: \"*\" is no line"}),
    testsupport::CaseName());

// Help and flag errors end the run with a status and the usage, as values:
// nothing is read further and nothing ends the process here.
struct FlagEndCase {
  std::string name;
  Words words;
  int status;
  std::string first_line;  // of the text for standard error
};

class FollowFlagsEnd : public testing::TestWithParam<FlagEndCase> {};

TEST_P(FollowFlagsEnd, WithTheUsage) {
  const FlagEndCase& c = GetParam();
  ReadOrEnd<FollowRequest> read = ReadFollowRequest(c.words);
  ASSERT_TRUE(std::holds_alternative<Ending>(read));
  const std::optional<FlagEnd>& end = std::get<Ending>(read).flags();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, c.status);
  EXPECT_EQ(end->text.substr(0, end->text.find('\n')), c.first_line);
  EXPECT_NE(end->text.find("Usage of follow:\n"), std::string::npos);
  // Help names the variables of the space a release takes; a flag error
  // shows the usage alone.
  EXPECT_EQ(end->text.find("\nEnvironment:\n  ISOFERRY_DOWNLOAD_DIR ") != std::string::npos &&
                end->text.find("\n  ISOFERRY_MIN_FREE ") != std::string::npos,
            c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowFlagsEnd,
    testing::Values(FlagEndCase{"Help", {"-h", "-distro", "nosuch"}, 0, "Usage of follow:"},
                    FlagEndCase{"Missing", {"-n"}, 2, "missing flag: -distro"},
                    FlagEndCase{"WordAfter",
                                {"-distro", "rocky", "x"},
                                2,
                                "unexpected argument after the flags: \"x\""},
                    FlagEndCase{"Unknown", {"-later"}, 2, "flag provided but not defined: -later"}),
    testsupport::CaseName());

}  // namespace
}  // namespace command
