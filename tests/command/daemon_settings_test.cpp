#include "command/daemon_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace command {
namespace {

std::map<std::string, std::string> Env(std::map<std::string, std::string> values) { return values; }

TEST(ReadDaemonSettings, ReadsAllFive) {
  const auto env = Env({{"TX_RPC_URL", "h"},
                        {"TX_RPC_USER", "u"},
                        {"TX_RPC_PASS", "p"},
                        {"TX_RPC_PORT", "0"},
                        {"TX_RPC_USE_HTTPS", "True"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().host, "h");
  EXPECT_EQ(s.value().user, "u");
  EXPECT_EQ(s.value().password, "p");
  EXPECT_EQ(s.value().port, 0);
  EXPECT_TRUE(s.value().https);
}

TEST(ReadDaemonSettings, ThePortIsCheckedBeforeHttps) {
  const auto env = Env({{"TX_RPC_PORT", "x"}, {"TX_RPC_USE_HTTPS", "x"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "unsigned number: parsing \"x\": invalid syntax");
}

TEST(ReadDaemonSettings, UnsetHttpsIsAnError) {
  const auto env = Env({{"TX_RPC_PORT", "9091"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "boolean: parsing \"\": invalid syntax");
}

}  // namespace
}  // namespace command
