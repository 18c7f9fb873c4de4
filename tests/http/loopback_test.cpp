#include "http/loopback.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "http/url.h"

namespace http {
namespace {

struct Spelling {
  const char* host;    // as an address holds it
  const char* target;  // where it connects; "" when it is not this machine
};

void PrintTo(const Spelling& spelling, std::ostream* out) { *out << '"' << spelling.host << '"'; }

// Each connects to this machine with no lookup, once its root dot is taken
// off; libcurl itself looks up every name that ends in a dot.
constexpr Spelling kThisMachine[] = {
    {"localhost", "localhost"},
    {"LocalHost", "localhost"},
    {"localhost.", "localhost"},
    {"LOCALHOST.", "localhost"},
    {"rpc.localhost", "localhost"},
    {"Rpc.LocalHost.", "localhost"},
    {"127.0.0.1", "127.0.0.1"},
    {"127.0.0.1.", "127.0.0.1"},
    {"127.255.3.4", "127.255.3.4"},
    {"127.255.3.4.", "127.255.3.4"},
    {"127.1", "127.0.0.1"},
    {"127.1.", "127.0.0.1"},
    {"127.0.1", "127.0.0.1"},
    {"0x7f.1", "127.0.0.1"},
    {"0X7F.1.", "127.0.0.1"},
    {"0x7f000001", "127.0.0.1"},
    {"2130706433", "127.0.0.1"},
    {"2130706433.", "127.0.0.1"},
    {"017700000001", "127.0.0.1"},
    {"0177.0.0.1", "127.0.0.1"},
    {"127.000.000.001", "127.0.0.1"},
    {"0.0.0.0", "0.0.0.0"},
    {"0.0.0.0.", "0.0.0.0"},
    {"0", "0.0.0.0"},
    {"[::1]", "[::1]"},
    {"::1", "[::1]"},
    {"[0:0::1]", "[0:0::1]"},
    {"[0000:0000:0000:0000:0000:0000:0000:0001]", "[0000:0000:0000:0000:0000:0000:0000:0001]"},
    {"[::]", "[::]"},
    {"[::ffff:127.0.0.1]", "[::ffff:127.0.0.1]"},
    {"[::ffff:7f00:1]", "[::ffff:7f00:1]"},
    {"[::FFFF:127.9.9.9]", "[::FFFF:127.9.9.9]"},
    {"[::ffff:0.0.0.0]", "[::ffff:0.0.0.0]"},
};

// Each is another machine, or a name only a lookup could answer.
constexpr Spelling kElsewhere[] = {
    {"", ""},
    {".", ""},
    {"localhost..", ""},
    {"127.0.0.1..", ""},
    {"localhost.example", ""},
    {"localhost.localdomain", ""},
    {"mylocalhost", ""},
    {"localhost-x", ""},
    {"128.0.0.1", ""},
    {"10.0.0.1", ""},
    {"126.255.255.255", ""},
    {"0.0.0.1", ""},
    {"128.1", ""},
    {"127.0.0.256", ""},
    {"127.0.0.1x", ""},
    {"127.0.0.1.example", ""},
    {"0x7g.1", ""},
    {"127.0.0.1/x", ""},
    {"127.0.0.1@evil.test", ""},
    {"[::2]", ""},
    {"[::127.0.0.1]", ""},         // IPv4-compatible: Linux does not connect it here
    {"[::ffff:0:127.0.0.1]", ""},  // IPv4-translated
    {"[::ffff:10.0.0.1]", ""},
    {"example.test", ""},
};

class LoopbackSpelling : public testing::TestWithParam<Spelling> {};

TEST_P(LoopbackSpelling, ConnectsWhereItsHostNames) {
  const Spelling& s = GetParam();
  EXPECT_EQ(LoopbackTarget(s.host), s.target) << s.host;
  EXPECT_EQ(IsLoopbackHost(s.host), *s.target != '\0') << s.host;
}

INSTANTIATE_TEST_SUITE_P(ThisMachine, LoopbackSpelling, testing::ValuesIn(kThisMachine));
INSTANTIATE_TEST_SUITE_P(Elsewhere, LoopbackSpelling, testing::ValuesIn(kElsewhere));

// The host comes from libcurl's parser of a whole address: what it gives
// back is read the same way.
TEST(LoopbackTarget, OfTheHostsLibcurlsParserGivesBack) {
  const Spelling cases[] = {
      {"http://127.0.0.1.:9091/transmission/rpc", "127.0.0.1"},
      {"http://u:p@LOCALHOST.:9091/", "localhost"},
      {"https://0x7f.1/", "127.0.0.1"},
      {"http://[0:0::1]:9091/", "[::1]"},
      {"http://[::1%25lo]:9091/", "[::1]"},
      {"http://127.0.0.1.example/", ""},
  };
  for (const Spelling& c : cases) {
    const Url url(c.host);
    ASSERT_TRUE(url.ok()) << c.host << ": " << url.reason();
    EXPECT_EQ(LoopbackTarget(url.Host()), c.target) << c.host;
  }
}

}  // namespace
}  // namespace http
