#include "http/client_error.h"

#include <gtest/gtest.h>

#include "http/curl_cause.h"

namespace http {
namespace {

TEST(RedactPassword, HidesOnlyThePassword) {
  EXPECT_EQ(RedactPassword("http://u:pw@h:9091/transmission/rpc"),
            "http://u:***@h:9091/transmission/rpc");
  EXPECT_EQ(RedactPassword("http://u@h:9091/p"), "http://u@h:9091/p");
  EXPECT_EQ(RedactPassword("http://h:9091/p@x"), "http://h:9091/p@x");
  EXPECT_EQ(RedactPassword("https://u:p:q@w@h/x"), "https://u:***@h/x");
  EXPECT_EQ(RedactPassword("http://:9091/transmission/rpc"), "http://:9091/transmission/rpc");
}

TEST(ClientErrorText, NamesMethodAndAddress) {
  EXPECT_EQ(ClientErrorText("Post", "http://u:pw@h:1/p", "Couldn't connect to server"),
            "Post \"http://u:***@h:1/p\": Couldn't connect to server");
}

TEST(ClientErrorText, EscapesWhatCannotBeShown) {
  EXPECT_EQ(ClientErrorText("Get", "https://h/\x1b[31m\x07", "cause"),
            "Get \"https://h/\\x1b[31m\\a\": cause");
}

TEST(ShownCause, HidesPasswordsAndEscapes) {
  Secrets secrets;
  secrets.AddPasswordOf("http://pu:pa/ss@127.0.0.1:3128");
  EXPECT_EQ(ShownCause("Unsupported proxy syntax in 'http://pu:pa/ss@127.0.0.1:3128'\n", secrets),
            "Unsupported proxy syntax in 'http://pu:***@127.0.0.1:3128'\\n");
}

TEST(CurlCause, PrefersTheErrorBuffer) {
  EXPECT_EQ(CurlCause(CURLE_COULDNT_CONNECT, "Failed to connect"), "Failed to connect");
  EXPECT_EQ(CurlCause(CURLE_URL_MALFORMAT, ""), "URL using bad/illegal format or missing URL");
}

}  // namespace
}  // namespace http
