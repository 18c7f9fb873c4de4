/*
 * Checks that an Error keeps its message, kind and trailer apart: Wrap changes only the message,
 * and As changes only the kind. An Error converts to true when it holds a failure, and a success
 * stays a success through both calls. Result is covered for outcome(), which turns it back into a
 * plain Error.
 */
#include "util/error.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(ErrorKind, IsOtherUnlessGiven) {
  EXPECT_EQ(Error::Of("a").kind(), ErrorKind::kOther);
  EXPECT_EQ(Error::Of("a", Trailer::kBlankLine).kind(), ErrorKind::kOther);
  const Error daemon = Error::Of("a", ErrorKind::kDaemon);
  EXPECT_EQ(daemon.kind(), ErrorKind::kDaemon);
  EXPECT_EQ(daemon.message(), "a");
  EXPECT_EQ(daemon.trailer(), Trailer::kNone);
}

// A wrapper's words change the text alone: a failure of the daemon stays one
// however many callers put their words in front of it.
TEST(ErrorKind, SurvivesWrapping) {
  // The last Wrap ends up in front, so the text reads from the outermost caller inwards.
  const Error wrapped = Error::Of("HTTP error 401: Unauthorized", ErrorKind::kDaemon)
                            .Wrap("'torrent-add' rpc method failed: ")
                            .Wrap("tails: ");
  EXPECT_EQ(wrapped.message(),
            "tails: 'torrent-add' rpc method failed: HTTP error 401: Unauthorized");
  EXPECT_EQ(wrapped.kind(), ErrorKind::kDaemon);
  EXPECT_EQ(Error::Of("x").Wrap("p: ").kind(), ErrorKind::kOther);
  // Wrapping a success must not make a failure of it, so a caller can wrap without checking first.
  EXPECT_FALSE(Error::Ok().Wrap("p: "));
}

TEST(ErrorKind, AsKeepsTextAndTrailer) {
  const Error blank = Error::Of("first line", Trailer::kBlankLine);
  const Error daemon = blank.As(ErrorKind::kDaemon);
  EXPECT_EQ(daemon.message(), "first line");
  EXPECT_EQ(daemon.trailer(), Trailer::kBlankLine);
  EXPECT_EQ(daemon.kind(), ErrorKind::kDaemon);
  const Error wrapped = daemon.Wrap("p: ");
  EXPECT_EQ(wrapped.trailer(), Trailer::kBlankLine);
  EXPECT_EQ(wrapped.kind(), ErrorKind::kDaemon);
  // The kind can also be set back to kOther; it is not fixed once it is kDaemon.
  EXPECT_EQ(daemon.As(ErrorKind::kOther).kind(), ErrorKind::kOther);
  EXPECT_FALSE(Error::Ok().As(ErrorKind::kDaemon));
}

TEST(ResultOutcome, IsTheErrorOrSuccess) {
  const Result<int> value = 7;
  EXPECT_FALSE(value.outcome());
  const Result<int> failed = Error::Of("no", ErrorKind::kDaemon);
  const Error outcome = failed.outcome();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.message(), "no");
  EXPECT_EQ(outcome.kind(), ErrorKind::kDaemon);
}

}  // namespace
}  // namespace util
