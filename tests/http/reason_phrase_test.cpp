#include "http/reason_phrase.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(ReasonPhrase, KnownAndUnknownCodes) {
  EXPECT_EQ(ReasonPhrase(401), "Unauthorized");
  EXPECT_EQ(ReasonPhrase(404), "Not Found");
  EXPECT_EQ(ReasonPhrase(100), "Continue");
  EXPECT_EQ(ReasonPhrase(511), "Network Authentication Required");
  EXPECT_EQ(ReasonPhrase(299), "");
  EXPECT_EQ(ReasonPhrase(999), "");
  EXPECT_EQ(ReasonPhrase(0), "");
}

}  // namespace
}  // namespace http
