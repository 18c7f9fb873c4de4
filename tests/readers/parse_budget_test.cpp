// The parse budget of an index page, with the bounds shortened so that each
// is reached in milliseconds; tests/e2e/test_hostile_pages.py reaches the
// real ones through the binary.
#include <gtest/gtest.h>
#include <pthread.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "readers/bounded_parse.h"
#include "readers/index_page.h"
#include "readers/parse_arena.h"
#include "support/case_name.h"

namespace readers {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

std::string Repeat(const std::string& unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// 250 distinct open formatting elements, reopened by each paragraph.
std::string OpenFormatting(size_t paragraphs) {
  std::string html = "<p>";
  for (int i = 0; i < 250; ++i) html += "<b id=" + std::to_string(i) + ">";
  return html + Repeat("<p>x", paragraphs);
}

struct Case {
  const char* name;  // what the case shows
  std::string html;
  ParseBudget budget;
  std::string error;
};

using testsupport::PrintTo;

class OverBudget : public testing::TestWithParam<Case> {};

TEST_P(OverBudget, EndsWithTheBoundAndNoText) {
  size_t visited = 0;
  const util::Error failed = ForEachLinkText(
      GetParam().html, [&](const std::string&) { ++visited; }, GetParam().budget);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.message(), GetParam().error);
  util::Result<Texts> texts = LinkTexts(GetParam().html, GetParam().budget);
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Pages, OverBudget,
                         testing::Values(
                             // A million nodes from 20 KB, each paragraph holding 250 elements.
                             Case{"reopened formatting",
                                  OpenFormatting(4000),
                                  {size_t{8} << 20, 60s},
                                  "the page needs more than 8 MiB to parse"},
                             // An end tag that closes nothing leaves its span open (the
                             // cap takes it as closing one): each character of text then
                             // looks down the whole stack, allocating nothing.
                             Case{"spans left open, then text",
                                  Repeat("<span></q>", 5000) + "<b>" + std::string(2 << 20, 'x'),
                                  {kMaxParseBytes, 50ms},
                                  "the page takes longer than 50 ms to parse"},
                             // Links nest inside svg, and an unmatched end tag there closes none:
                             // each text repeats those of all the links inside. The tree is
                             // small; the texts handed out are not.
                             Case{"nested links, their texts",
                                  "<svg>" + Repeat("<a>x.torrent</q>", 3000),
                                  {size_t{4} << 20, 60s},
                                  "the page needs more than 4 MiB to parse"},
                             // Empty, they cost the walk time in the square of their number.
                             Case{"nested links, the walk",
                                  "<svg>" + Repeat("<a></q>", 40000),
                                  {kMaxParseBytes, 300ms},
                                  "the page takes longer than 300 ms to parse"},
                             Case{"an odd budget is named exactly",
                                  Repeat("<div>x", 1000),
                                  {100000, 60s},
                                  "the page needs more than 100000 bytes to parse"}));

// The budget refuses hostile pages, not large ordinary ones: live blocks are
// counted, not every block ever allocated (gumbo grows buffers by copying).
TEST(ParseBudget, ALargeOrdinaryPageFitsATightBudget) {
  std::string html = "<pre>";
  for (int i = 0; i < 20000; ++i)
    html += "<a href=\"F-" + std::to_string(i) + ".torrent\">F-" + std::to_string(i) +
            ".torrent</a>        12-Apr-2024 10:00   51234\n";
  util::Result<Texts> texts = LinkTexts(html, {size_t{32} << 20, 60s});
  ASSERT_TRUE(texts.ok()) << texts.error().message();
  ASSERT_EQ(texts.value().size(), 20000u);
  EXPECT_EQ(texts.value().back(), "F-19999.torrent");
}

// Allocates from the arena as the parser would; null when the arena refuses.
[[gnu::noinline]] void* TryAllocate(ParseArena& arena, size_t size) {
  if (sigsetjmp(arena.escape, 1) != 0) return nullptr;
  return ParseArena::Allocate(&arena, size);
}

TEST(ParseArena, CountsLiveBytes) {
  ParseArena arena(size_t{4} << 20, std::chrono::steady_clock::now() + 60s);
  for (int i = 0; i < 100; ++i) {
    void* block = TryAllocate(arena, size_t{3} << 20);
    ASSERT_NE(block, nullptr) << "round " << i;
    ParseArena::Deallocate(&arena, block);
  }
  void* kept = TryAllocate(arena, size_t{3} << 20);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(TryAllocate(arena, size_t{1} << 20), nullptr);
  EXPECT_EQ(arena.spent(), ParseArena::Spent::kBytes);
}

TEST(ParseArena, HandsOutAlignedBlocksAndFreesThemAll) {
  // Blocks left allocated go with the arena; the leak checker of the
  // sanitizer build would report any it kept.
  ParseArena arena(size_t{1} << 20, std::chrono::steady_clock::now() + 60s);
  for (size_t size : {1, 3, 17, 100, 4096}) {
    void* block = TryAllocate(arena, size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  }
  EXPECT_EQ(TryAllocate(arena, SIZE_MAX), nullptr);  // no overflow in the count
  EXPECT_EQ(arena.spent(), ParseArena::Spent::kBytes);
}

// Ends the arena's parse as its watchdog would, from outside the arena's code.
[[gnu::noinline]] bool ExpireReturns(ParseArena& arena) {
  if (sigsetjmp(arena.escape, 1) != 0) return false;
  arena.Expire();
  return true;
}

TEST(ParseArena, ExpireEndsTheParseAtOnceOutsideItsOwnCode) {
  ParseArena arena(size_t{1} << 20, std::chrono::steady_clock::now() + 60s);
  ASSERT_NE(TryAllocate(arena, 64), nullptr);
  EXPECT_FALSE(ExpireReturns(arena));
  EXPECT_EQ(arena.spent(), ParseArena::Spent::kTime);
}

// Markup on which gumbo runs for minutes without allocating: every character
// of text looks down the stack of open elements for the formatting element
// it would reopen. Parsed here without the nesting cap, which would cut
// these two; the watchdog alone must end them.
struct SlowPage {
  const char* name;
  std::string (*html)();  // made when the case runs: it is 31 MiB
};

class Watchdog : public testing::TestWithParam<SlowPage> {};

TEST_P(Watchdog, EndsAParseThatNeverAllocates) {
  const std::string html = GetParam().html();
  const auto started = std::chrono::steady_clock::now();
  // Past the markup, which takes the parser a fraction of this, into the text.
  ParseArena arena(kMaxParseBytes, started + 1s);
  EXPECT_EQ(ParseInArena(arena, html), nullptr);
  EXPECT_EQ(arena.spent(), ParseArena::Spent::kTime);
  // Only a hang is caught here: without the watchdog this takes minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

std::string ThenText(const std::string& markup) {
  return markup + "<b>" + std::string(size_t{31} << 20, 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Watchdog,
    testing::Values(SlowPage{"200,000 <span>", [] { return ThenText(Repeat("<span>", 200000)); }},
                    SlowPage{"<rt> outside <ruby>",
                             [] { return ThenText(Repeat("<rt>", 10000)); }}));

// Deadlines that fall anywhere in a parse that allocates all the time: the
// ones that come during an allocation wait for its end, so the arena's
// blocks stay whole (the sanitizer build would see a broken list or a leak).
TEST(Watchdog, EndsAParseAtAnyPointWithTheArenaWhole) {
  const std::string html = Repeat("<div id=a>x", 20000);
  int ended = 0;
  for (int micros = 0; micros < 20000; micros += 250) {
    ParseArena arena(kMaxParseBytes,
                     std::chrono::steady_clock::now() + std::chrono::microseconds(micros));
    if (ParseInArena(arena, html) == nullptr) {
      EXPECT_EQ(arena.spent(), ParseArena::Spent::kTime);
      ++ended;
    }
  }
  EXPECT_GT(ended, 0);
}

// Once the parse is over, the deadline's signal is handled as before and not
// blocked, whether the parse ended in time or not.
TEST(Watchdog, LeavesTheSignalAsItFoundIt) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  for (const auto budget : {0ms, 60000ms}) {
    ParseArena arena(kMaxParseBytes, std::chrono::steady_clock::now() + budget);
    ParseInArena(arena, "<a>x</a>");
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGRTMIN, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGRTMIN), sigismember(&before, SIGRTMIN));
  }
}

}  // namespace
}  // namespace readers
