// The URL helper: what libcurl's parser makes of an address, read the one way
// every caller reads it.

#include "http/url.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace http {
namespace {

using testsupport::PrintTo;

struct ParseCase {
  std::string name;
  std::string text;
  HostEscapes escapes;
  std::string normal;  // the parser's normal form, or "" when refused
  std::string reason;  // the parser's words when refused
  bool lacks_host = false;
};

class UrlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, GivesTheNormalFormOrTheParsersReason) {
  const ParseCase& c = GetParam();
  const Url url(c.text, c.escapes);
  EXPECT_EQ(url.ok(), c.reason.empty());
  EXPECT_EQ(url.reason(), c.reason);
  EXPECT_EQ(url.lacks_host(), c.lacks_host);
  const util::Result<std::string> text = url.Text();
  EXPECT_EQ(text.ok() ? text.value() : text.error().message(),
            c.reason.empty() ? c.normal : c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParse,
    testing::Values(
        ParseCase{"Plain", "http://h:9091/p", HostEscapes::kAsLibcurl, "http://h:9091/p", ""},
        ParseCase{"PortAndDotSegments", "http://h:080/p/../rpc", HostEscapes::kAsLibcurl,
                  "http://h:80/rpc", ""},
        ParseCase{"DecodedHostEscape", "http://%31%32%37.0.0.1:1/", HostEscapes::kMustDecode,
                  "http://127.0.0.1:1/", ""},
        ParseCase{"NoHost", "http://:9091/p", HostEscapes::kAsLibcurl, "",
                  "No host part in the URL", true},
        ParseCase{"BadHost", "http://a b/", HostEscapes::kAsLibcurl, "", "Bad hostname"},
        // libcurl keeps an escape it cannot decode and accepts the host...
        ParseCase{"UndecodedEscapeAsLibcurl", "http://%zz:1/", HostEscapes::kAsLibcurl,
                  "http://%25zz:1/", ""},
        // ...which a caller that needs a real host refuses as libcurl would.
        ParseCase{"UndecodedEscapeMustDecode", "http://%zz:1/", HostEscapes::kMustDecode, "",
                  "Bad hostname"},
        // A bracketed IPv6 host keeps its zone.
        ParseCase{"ZoneOfV6", "http://[fe80::1%25eth0]:1/", HostEscapes::kMustDecode,
                  "http://[fe80::1%25eth0]:1/", ""}),
    testsupport::CaseName());

TEST(Url, GivesTheSchemeAndHostAsWritten) {
  const Url url("HTTPS://Example.COM:8443/x");
  ASSERT_TRUE(url.ok()) << url.reason();
  EXPECT_EQ(url.Scheme(), "https");
  EXPECT_EQ(url.Host(), "Example.COM");
  const Url refused("not an address");
  EXPECT_EQ(refused.Scheme(), "");
  EXPECT_EQ(refused.Host(), "");
}

TEST(Url, ResolvesAReferenceAgainstItself) {
  Url url("https://h/a/b?q#f");
  url.Resolve("../c");
  EXPECT_EQ(url.Text().value(), "https://h/c");
  url.Resolve("//other/d");
  EXPECT_EQ(url.Text().value(), "https://other/d");
  url.Resolve("http://[::1/x");
  EXPECT_FALSE(url.ok());
  EXPECT_EQ(url.Text().error().message(), "Bad IPv6 address");
}

TEST(Url, DropsTheCredentialsAndTheFragment) {
  Url url("https://user:secret@h:1/p?q=1#part");
  url.DropCredentialsAndFragment();
  EXPECT_EQ(url.Text().value(), "https://h:1/p?q=1");
}

}  // namespace
}  // namespace http
