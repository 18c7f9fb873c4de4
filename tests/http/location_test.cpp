#include <gtest/gtest.h>

#include <string>

#include "http/url.h"

namespace http {
namespace {

struct LocationCase {
  std::string location;
  std::string target;
};

class ResolveLocationTable : public testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocationTable, ReadsTheFieldAgainstTheCurrentAddress) {
  util::Result<std::string> target =
      ResolveLocation("https://h.test/dir/page?z=1", GetParam().location);
  ASSERT_TRUE(target.ok()) << target.error().message();
  EXPECT_EQ(target.value(), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ResolveLocationTable,
    testing::Values(LocationCase{"next", "https://h.test/dir/next"},
                    LocationCase{"/a/../b/./c?x=1", "https://h.test/b/c?x=1"},
                    LocationCase{"../../up", "https://h.test/up"},
                    LocationCase{"?q=2", "https://h.test/dir/page?q=2"},
                    LocationCase{"//other.test/p", "https://other.test/p"},
                    LocationCase{"http://other.test:8080/p", "http://other.test:8080/p"},
                    LocationCase{"HTTPS://Other.test/x/../y", "https://Other.test/y"}));

TEST(ResolveLocation, ATargetNoParserReadsIsAnError) {
  util::Result<std::string> target = ResolveLocation("https://h.test/", "http://[::1/x");
  ASSERT_FALSE(target.ok());
  EXPECT_EQ(target.error().message(), "Bad IPv6 address");
}

}  // namespace
}  // namespace http
