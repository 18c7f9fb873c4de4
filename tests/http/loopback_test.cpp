#include "http/loopback.h"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

class LoopbackHost : public testing::TestWithParam<std::pair<std::string, bool>> {};

TEST_P(LoopbackHost, IsThisMachine) {
  EXPECT_EQ(IsLoopbackHost(GetParam().first), GetParam().second) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LoopbackHost,
    testing::Values(std::pair{"localhost", true}, std::pair{"LocalHost", true},
                    std::pair{"localhost.", true}, std::pair{"127.0.0.1", true},
                    std::pair{"127.255.3.4", true}, std::pair{"[::1]", true},
                    std::pair{"::1", true}, std::pair{"[::ffff:127.0.0.1]", true},
                    std::pair{"128.0.0.1", false}, std::pair{"10.0.0.1", false},
                    std::pair{"localhost.example", false}, std::pair{"mylocalhost", false},
                    std::pair{"[::2]", false}, std::pair{"", false},
                    std::pair{"127.0.0.1.example", false}));

}  // namespace
}  // namespace http
