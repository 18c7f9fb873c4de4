#include "http/redaction.h"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

struct RedactCase {
  std::string address;
  std::string shown;
};

class RedactPasswordTable : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactPasswordTable, HidesThePasswordWhateverItHolds) {
  EXPECT_EQ(RedactPassword(GetParam().address), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RedactPasswordTable,
    testing::Values(
        // Characters that end an authority, inside the password.
        RedactCase{"http://u:pa/ss@127.0.0.1:9091/transmission/rpc",
                   "http://u:***@127.0.0.1:9091/transmission/rpc"},
        RedactCase{"http://u:pa?ss@h:9091/p", "http://u:***@h:9091/p"},
        RedactCase{"http://u:pa#ss@h:9091/p", "http://u:***@h:9091/p"},
        RedactCase{"http://u:p@ss@h:9091/p", "http://u:***@h:9091/p"},
        RedactCase{"http://u:p:ss@h:9091/p", "http://u:***@h:9091/p"},
        RedactCase{"http://u:a/b?c#d@e:f@[::1]:9091/p", "http://u:***@[::1]:9091/p"},
        RedactCase{"https://u:p:q@w@h/x", "https://u:***@h/x"},
        // A path or query that holds '@' after a plain host is no user part.
        RedactCase{"http://h:9091/p@x", "http://h:9091/p@x"},
        RedactCase{"https://mirror.test/~a/b@c?d=e@f", "https://mirror.test/~a/b@c?d=e@f"},
        RedactCase{"https://u:pw@mirror.test/a@b", "https://u:***@mirror.test/a@b"},
        // Nothing to hide.
        RedactCase{"http://u@h:9091/p", "http://u@h:9091/p"},
        RedactCase{"http://:9091/transmission/rpc", "http://:9091/transmission/rpc"},
        RedactCase{"https://h/", "https://h/"},
        // A host that no parser takes still has its password hidden.
        RedactCase{"http://user:s3cret@bad host:9091/p", "http://user:***@bad host:9091/p"},
        // A proxy address without a scheme.
        RedactCase{"pu:PW@127.0.0.1:3128", "pu:***@127.0.0.1:3128"}));

TEST(RedactAddressesIn, HidesThePasswordsOfQuotedAddresses) {
  EXPECT_EQ(RedactAddressesIn("Unsupported proxy scheme for 'htp://pu:PW@127.0.0.1:3128'"),
            "Unsupported proxy scheme for 'htp://pu:***@127.0.0.1:3128'");
  EXPECT_EQ(RedactAddressesIn("a http://u:x/y@h/p and \"https://v:z@k\" end"),
            "a http://u:***@h/p and \"https://v:***@k\" end");
  EXPECT_EQ(RedactAddressesIn("Failed to connect to 127.0.0.1 port 1"),
            "Failed to connect to 127.0.0.1 port 1");
}

TEST(Secrets, MasksEveryKnownPasswordInAText) {
  Secrets secrets;
  secrets.AddPasswordOf("http://pu:P%40ss'w@127.0.0.1:3128");  // as written and decoded
  secrets.Add("TopSecret");
  secrets.Add("");
  EXPECT_EQ(secrets.Mask("proxy 'pu:P%40ss'w@127.0.0.1' and P@ss'w, TopSecret"),
            "proxy 'pu:***@127.0.0.1' and ***, ***");
}

TEST(Secrets, LeavesShortSecretsToTheAddressRedaction) {
  Secrets secrets;
  secrets.Add("p");
  EXPECT_EQ(secrets.Mask("port 1, 'http://u:p@h'"), "port 1, 'http://u:***@h'");
}

}  // namespace
}  // namespace http
