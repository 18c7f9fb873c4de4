#include "readers/magnet_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "http/limits.h"

namespace readers {
namespace {

using Links = std::vector<std::string>;

// A body handed out in pieces of at most `piece` bytes; at its end the reader
// says 0, or fails when `fail_at_end` is set, as a transfer that breaks off.
ReadFunction PiecesOf(std::string body, size_t piece, bool fail_at_end = false) {
  auto offset = std::make_shared<size_t>(0);
  return [body = std::move(body), piece, fail_at_end, offset](char* buffer,
                                                              size_t size) -> util::Result<size_t> {
    const size_t n = std::min({piece, size, body.size() - *offset});
    if (n == 0 && fail_at_end) return util::Error::Of("connection reset");
    std::memcpy(buffer, body.data() + *offset, n);
    *offset += n;
    return n;
  };
}

// Piece sizes: single bytes and 7 bytes split every line end and "magnet:?"
// across reads; the larger ones straddle and exceed the reader's own buffer.
class MagnetListPieces : public testing::TestWithParam<size_t> {
 protected:
  // The links of a list read to its end, which must succeed.
  Links Read(const std::string& body) {
    Links links;
    const util::Error failed = MagnetLinks(PiecesOf(body, GetParam()), links, http::kMaxBodySize);
    EXPECT_FALSE(failed) << failed.message();
    return links;
  }

  // The links of a list that cannot be read to its end: the links before the
  // break are kept, and the error says why.
  Links ReadBroken(const std::string& body, const std::string& why, bool fail_at_end = false) {
    Links links;
    const util::Error failed =
        MagnetLinks(PiecesOf(body, GetParam(), fail_at_end), links, http::kMaxBodySize);
    EXPECT_TRUE(failed);
    if (failed) {
      EXPECT_EQ(failed.message(), why);
    }
    return links;
  }
};

const std::string kOverlong = "a line of the magnet list is longer than 65535 bytes";

INSTANTIATE_TEST_SUITE_P(MagnetPieceSizes, MagnetListPieces,
                         testing::Values(1, 7, 100, 16383, 16384, 100000));

TEST_P(MagnetListPieces, LfLineEnds) {
  EXPECT_EQ(Read("magnet:?xt=a\nmagnet:?xt=b\n"), (Links{"magnet:?xt=a", "magnet:?xt=b"}));
}

TEST_P(MagnetListPieces, CrLfLineEnds) {
  EXPECT_EQ(Read("magnet:?xt=a\r\nmagnet:?xt=b\r\n"), (Links{"magnet:?xt=a", "magnet:?xt=b"}));
}

TEST_P(MagnetListPieces, FinalLineWithoutEndIsReadLast) {
  EXPECT_EQ(Read("magnet:?xt=a\nmagnet:?xt=b"), (Links{"magnet:?xt=a", "magnet:?xt=b"}));
  EXPECT_EQ(Read("magnet:?xt=a\r\nmagnet:?xt=b\r"), (Links{"magnet:?xt=a", "magnet:?xt=b"}));
}

TEST_P(MagnetListPieces, OnlyTheLinkIsTaken) {
  EXPECT_EQ(Read("FreeBSD-14.0-RELEASE-amd64-disc1.iso magnet:?xt=urn:btih:ab&dn=d1 (1.1 GB)\n"
                 "name\tmagnet:?xt=urn:btih:cd\tsha256\n"
                 "magnet:?xt=urn:btih:ef\n"
                 "lead magnet:?first magnet:?second\n"),
            (Links{"magnet:?xt=urn:btih:ab&dn=d1", "magnet:?xt=urn:btih:cd",
                   "magnet:?xt=urn:btih:ef", "magnet:?first"}));
}

TEST_P(MagnetListPieces, OtherLinesAreIgnored) {
  EXPECT_EQ(Read("# FreeBSD 14.0 torrents\n\nmagnet:\nmagnet?\nMAGNET:?xt=urn:btih:ab\n"
                 "Magnet:?xt=x\nmagnet:?xt=y\n"),
            (Links{"magnet:?xt=y"}));
}

TEST_P(MagnetListPieces, SameLineTwiceTakenTwice) {
  EXPECT_EQ(Read("magnet:?xt=a\nmagnet:?xt=a\n"), (Links{"magnet:?xt=a", "magnet:?xt=a"}));
}

TEST_P(MagnetListPieces, EmptyBody) {
  EXPECT_EQ(Read(""), Links{});
  EXPECT_EQ(Read("\n\n\r\n"), Links{});
}

TEST_P(MagnetListPieces, OnlyOneCrBeforeTheLfIsRemoved) {
  EXPECT_EQ(Read("magnet:?a\rb\nmagnet:?c\r\r\nmagnet:?d\r"),
            (Links{"magnet:?a\rb", "magnet:?c\r", "magnet:?d"}));
}

// A link that runs to the end of a line of `bytes` bytes (before its "\n").
std::string LineOf(size_t bytes) {
  std::string line = "magnet:?xt=";
  line.append(bytes - line.size(), 'a');
  return line;
}

TEST_P(MagnetListPieces, LineOfTheLimitIsTaken) {
  const std::string line = LineOf(kMaxLineBytes);
  EXPECT_EQ(Read("magnet:?1\n" + line + "\nmagnet:?3\n"), (Links{"magnet:?1", line, "magnet:?3"}));
  // As the final line, without a line end.
  EXPECT_EQ(Read("magnet:?1\n" + line), (Links{"magnet:?1", line}));
  // The "\r" counts towards the limit.
  const std::string shorter = LineOf(kMaxLineBytes - 1);
  EXPECT_EQ(Read(shorter + "\r\n"), (Links{shorter}));
}

TEST_P(MagnetListPieces, OverlongLineStopsTheReading) {
  const std::string head = "magnet:?1\nmagnet:?2\n";
  const std::string after = "\nmagnet:?4\n";
  EXPECT_EQ(ReadBroken(head + LineOf(kMaxLineBytes + 1) + after, kOverlong),
            (Links{"magnet:?1", "magnet:?2"}));
  EXPECT_EQ(ReadBroken(head + LineOf(200000) + after, kOverlong),
            (Links{"magnet:?1", "magnet:?2"}));
  // The limit, then a "\r": one byte too many.
  EXPECT_EQ(ReadBroken(head + LineOf(kMaxLineBytes) + "\r\n", kOverlong),
            (Links{"magnet:?1", "magnet:?2"}));
  // A final line without an end has the same limit.
  EXPECT_EQ(ReadBroken(head + LineOf(kMaxLineBytes + 1), kOverlong),
            (Links{"magnet:?1", "magnet:?2"}));
  // An overlong line without any magnet stops the reading too.
  EXPECT_EQ(ReadBroken(head + std::string(kMaxLineBytes + 1, ' ') + after, kOverlong),
            (Links{"magnet:?1", "magnet:?2"}));
  // Over the limit in the very first line: nothing, and still the error.
  EXPECT_EQ(ReadBroken(LineOf(kMaxLineBytes + 1) + after, kOverlong), Links{});
}

TEST_P(MagnetListPieces, ReadErrorKeepsTheLinesBefore) {
  const std::string why = "the magnet list was cut short: connection reset";
  EXPECT_EQ(ReadBroken("magnet:?1\nmagnet:?2\n", why, true), (Links{"magnet:?1", "magnet:?2"}));
  // A line that the error cuts short is not a line.
  EXPECT_EQ(ReadBroken("magnet:?1\nmagnet:?2\nmagnet:?3", why, true),
            (Links{"magnet:?1", "magnet:?2"}));
  EXPECT_EQ(ReadBroken("", why, true), Links{});
}

// A list over the size bound is refused whole, so that no link of an endless
// list reaches the daemon; one at the bound is read.
TEST(MagnetListSize, AListOverTheBoundGivesNoLinks) {
  const std::string list = "magnet:?1\nmagnet:?2\nmagnet:?3\n";  // 30 bytes
  for (size_t piece : {1, 7, 100}) {
    Links links;
    util::Error failed = MagnetLinks(PiecesOf(list, piece), links, list.size());
    EXPECT_FALSE(failed) << failed.message();
    EXPECT_EQ(links, (Links{"magnet:?1", "magnet:?2", "magnet:?3"}));

    links.clear();
    failed = MagnetLinks(PiecesOf(list, piece), links, list.size() - 1);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.message(), "the magnet list is larger than 29 bytes");
    EXPECT_EQ(links, Links{}) << piece;
  }
}

}  // namespace
}  // namespace readers
