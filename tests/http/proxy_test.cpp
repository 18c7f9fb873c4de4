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

}  // namespace
}  // namespace http
