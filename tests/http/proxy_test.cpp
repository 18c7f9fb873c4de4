#include "http/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace http {
namespace {

ProxyEnvironment From(std::map<std::string, std::string> env) {
  return ProxyEnvironment::From(
      [&](const char* name) { return env.count(name) ? env.at(name) : std::string(); });
}

TEST(ProxyEnvironment, UpperCaseWinsAndLowerCaseIsTheFallback) {
  ProxyEnvironment p = From({{"HTTPS_PROXY", "http://up:1"},
                             {"https_proxy", "http://low:2"},
                             {"http_proxy", "http://low:3"},
                             {"no_proxy", "example.test"}});
  EXPECT_EQ(p.ProxyFor("https"), "http://up:1");
  EXPECT_EQ(p.ProxyFor("http"), "http://low:3");
  EXPECT_EQ(p.no_proxy, "example.test");
}

TEST(ProxyEnvironment, EmptyUpperCaseFallsBack) {
  ProxyEnvironment p = From({{"HTTP_PROXY", ""}, {"http_proxy", "http://low:3"}});
  EXPECT_EQ(p.ProxyFor("http"), "http://low:3");
  EXPECT_EQ(p.ProxyFor("https"), "");
}

TEST(ProxyEnvironment, HasNoCatchAllProxy) {
  ProxyEnvironment p = From({{"ALL_PROXY", "http://all:1"}, {"all_proxy", "http://all:2"}});
  EXPECT_EQ(p.ProxyFor("https"), "");
  EXPECT_EQ(p.ProxyFor("http"), "");
  EXPECT_EQ(p.ProxyFor("ftp"), "");
}

TEST(ProxyEnvironment, AnAddressOnThisMachineGoesDirect) {
  ProxyEnvironment p = From({{"HTTP_PROXY", "http://proxy:1"}, {"HTTPS_PROXY", "http://proxy:2"}});
  for (const char* url : {"http://127.0.0.1.:9091/transmission/rpc", "https://LOCALHOST./",
                          "http://rpc.localhost:9091/", "http://0x7f.1./", "http://2130706433/",
                          "http://[::ffff:127.0.0.1]:9091/"})
    EXPECT_EQ(p.ProxyForAddress(url), "") << url;
  EXPECT_EQ(p.ProxyForAddress("http://127.0.0.1.example/"), "http://proxy:1");
  EXPECT_EQ(p.ProxyForAddress("https://localhost.example./"), "http://proxy:2");
}

}  // namespace
}  // namespace http
