/*
 * Runs one parameterized check of OffersJsonRpc over a table of version strings, each paired with
 * the answer expected for it. A failure prints the version in quotes, so that empty strings and
 * stray spaces show up.
 */
#include "transmission/dialect.h"

#include <gtest/gtest.h>

#include <string>

namespace transmission {
namespace {

struct VersionCase {
  std::string version;
  bool offers;
};

class RpcVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(RpcVersion, OffersJsonRpcFromMajorSix) {
  EXPECT_EQ(OffersJsonRpc(GetParam().version), GetParam().offers)
      << '"' << GetParam().version << '"';
}

// The thirty-digit major is beyond any 64-bit integer yet must still count as at least 6. The
// explicit length 6 keeps the trailing NUL in the string; built from the literal alone it would
// end at the NUL and equal "6.0.1", which is expected to be true.
INSTANTIATE_TEST_SUITE_P(
    Table, RpcVersion,
    testing::Values(
        // 4.1.0 names 6.0.0, 4.1.1 and later 6.0.1.
        VersionCase{"6.0.0", true}, VersionCase{"6.0.1", true}, VersionCase{"6.12.3", true},
        VersionCase{"7.0.0", true}, VersionCase{"9.9.9", true}, VersionCase{"10.0.0", true},
        VersionCase{"123456789012345678901234567890.0.0", true}, VersionCase{"6.0.1-beta.2", true},
        VersionCase{"6.0.1+004527f8d1", true},
        // Before JSON-RPC.
        VersionCase{"5.4.0", false}, VersionCase{"5.99.99", false}, VersionCase{"0.0.0", false},
        VersionCase{"1.0.0", false},
        // No semantic version: nothing offered.
        VersionCase{"", false}, VersionCase{"6", false}, VersionCase{"6.0", false},
        VersionCase{"6.0.", false}, VersionCase{"6..0", false}, VersionCase{"6.0.x", false},
        VersionCase{"six", false}, VersionCase{"v6.0.1", false}, VersionCase{"06.0.0", false},
        VersionCase{"6.00.1", false}, VersionCase{"6.0.01", false}, VersionCase{"6.0.1-", false},
        VersionCase{"6.0.1.2", false}, VersionCase{"6.0.1 x", false}, VersionCase{"-6.0.0", false},
        VersionCase{"+6.0.0", false}, VersionCase{" 6.0.1", false},
        VersionCase{std::string("6.0.1\0", 6), false}, VersionCase{"\xd9\xa6.0.0", false}));

}  // namespace
}  // namespace transmission
