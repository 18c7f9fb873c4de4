// The parse budget of an index page, with the bounds shortened so that each
// is reached in milliseconds; tests/e2e/test_hostile_pages.py reaches the
// real ones through the binary.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "distros/index_page.h"
#include "distros/parse_arena.h"
#include "support/case_name.h"

namespace index_page {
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
                             // Each <rt> looks down the whole stack: quadratic, with little memory.
                             Case{"repeated <rt>",
                                  Repeat("<rt>", 40000),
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
  if (setjmp(arena.escape) != 0) return nullptr;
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

TEST(ParseArena, RefusesOnceThePastDeadlineIsChecked) {
  ParseArena arena(size_t{1} << 20, std::chrono::steady_clock::now() - 1s);
  int granted = 0;
  while (granted < 1000 && TryAllocate(arena, 8) != nullptr) ++granted;
  EXPECT_LT(granted, 64);  // the clock is read once per 64 allocations
  EXPECT_EQ(arena.spent(), ParseArena::Spent::kTime);
}

}  // namespace
}  // namespace index_page
