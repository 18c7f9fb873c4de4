// How follow reads its words: the distributions, the line and the two
// switches, and the errors found before anything is sent. Flag errors end
// the process and are covered through the binary.

#include "command/follow_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace command {
namespace {

using testsupport::PrintTo;
using Words = std::vector<std::string>;

// Given to ReadFollowRequest as the way out for flag errors, which no case here should reach. It
// must not return, so after recording the failure it aborts, which ends the whole test program and
// not just the current case.
[[noreturn]] void NoFlagExit(int status) {
  ADD_FAILURE() << "the flag parser ended the run with " << status;
  std::abort();
}

// Keeps the order and any repeats of request.distros, so comparing the result checks more than
// membership.
Words DistroWords(const FollowRequest& request) {
  Words words;
  for (const distros::Distro* distro : request.distros) words.emplace_back(distro->word);
  return words;
}

// The switches come last and default to false, so a row that sets neither can stop after line.
struct RequestCase {
  std::string name;
  Words words;
  Words distros;
  std::string line;
  bool dry_run = false;
  bool remove_now = false;
};

class FollowRequestRead : public testing::TestWithParam<RequestCase> {};

TEST_P(FollowRequestRead, GivesTheDistributionsLineAndSwitches) {
  const RequestCase& c = GetParam();
  util::Result<FollowRequest> request = ReadFollowRequest(c.words, &NoFlagExit);
  // Stops the case here on an error, because the lines below call value().
  ASSERT_TRUE(request.ok()) << request.error().message();
  EXPECT_EQ(DistroWords(request.value()), c.distros);
  EXPECT_EQ(request.value().line, c.line);
  EXPECT_EQ(request.value().dry_run, c.dry_run);
  EXPECT_EQ(request.value().remove_now, c.remove_now);
}

// The comparison is by position, so all must give exactly these words in this order. A change to
// the set of distributions needs the same change here.
const Words kEvery = {"almalinux", "debian", "devuan", "fedora", "freebsd", "kali",
                      "netbsd",    "nixos",  "parrot", "qubes",  "rocky",   "tails"};

// The rows also vary the spelling: one dash or two, a value after = or as the next word, and a
// closing --. In Several, tails,rocky,tails keeps the first tails and drops the second, without
// sorting. In Latest the line comes out empty, just as when -relver is left out.
INSTANTIATE_TEST_SUITE_P(
    Table, FollowRequestRead,
    testing::Values(RequestCase{"One", {"-distro", "rocky"}, {"rocky"}, ""},
                    // In the order given, each once.
                    RequestCase{"Several", {"-distro=tails,rocky,tails"}, {"tails", "rocky"}, ""},
                    RequestCase{"All", {"-distro", "all"}, kEvery, ""},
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
  util::Result<FollowRequest> request = ReadFollowRequest(GetParam().words, &NoFlagExit);
  ASSERT_FALSE(request.ok());
  EXPECT_EQ(request.error().message(), GetParam().error);
}

// Messages are compared whole. "rocky," splits into rocky and an empty word, which is shown as ""
// so that the message does not end in nothing. The escape byte comes out as the four characters
// \x1b, so a terminal prints it instead of obeying it.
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
        // An unset variable in -relver "$LINE" must not widen what is retired.
        RefusedCase{"EmptyLine",
                    {"-distro", "rocky", "-relver", ""},
                    "leave -relver out to follow the latest release: the line is empty"}),
    testsupport::CaseName());

}  // namespace
}  // namespace command
