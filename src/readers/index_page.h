#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace readers {

// A link text longer than this names no file anyone publishes; such links
// are passed over, so links nested inside each other (svg allows that) cannot
// make the texts grow with the square of the page.
inline constexpr size_t kMaxLinkText = 65536;

// What reading one page may cost, whatever its markup. A directory index of
// 100,000 links (20 MB, far more than any distribution publishes) peaks at
// 99 MiB of live parser blocks and parses in 1.1-1.4 s here: the budget is
// two and a half times that memory, and seven times that time for a slower
// machine. Bytes are the parser's live blocks (with their headers) plus the
// link texts handed out; time runs from the start of the nesting cap (see
// nesting_cap.h), through the parse, to the end of the walk, and holds
// whatever the parser does (see parse_watchdog.h).
inline constexpr size_t kMaxParseBytes = size_t{256} << 20;
inline constexpr std::chrono::milliseconds kMaxParseTime{10000};

struct ParseBudget {
  size_t bytes = kMaxParseBytes;
  std::chrono::milliseconds time = kMaxParseTime;
};

// What reading the index pages of one distribution's run may cost together:
// the bytes of a ParseBudget cover each page's parser blocks plus every link
// text handed out and every address kept, from that page and the pages
// before it, so that pages read one after another cannot each fill the
// budget anew; the time is each page's.
class PagesBudget {
 public:
  explicit PagesBudget(ParseBudget bounds = {}) : bounds_(bounds) {}

  const ParseBudget& bounds() const { return bounds_; }
  // The bytes the next page may still use.
  size_t left() const { return bounds_.bytes - spent_; }
  // Counts bytes that outlive their page; false, with nothing counted, when
  // they do not fit.
  bool Spend(size_t bytes);

 private:
  ParseBudget bounds_;
  size_t spent_ = 0;
};

// A torrent address built from an index page's link that is longer than this
// names no file anyone publishes: such links are skipped, so a page cannot
// have long texts kept for later.
inline constexpr size_t kMaxTorrentAddress = 2048;

// The text of every `a` element of an HTML document, in document order, as a
// browser's textContent gives it: all text inside, at any depth, untrimmed;
// comments, attributes and template contents left out. Broken markup is
// repaired as the HTML5 parsing algorithm says, after nesting past any real
// page's depth is cut off (see nesting_cap.h). Texts longer than
// kMaxLinkText are left out. Fails only when the page spends its budget
// (the error names the bound); then no text is given.
util::Result<std::vector<std::string>> LinkTexts(std::string_view html,
                                                 const ParseBudget& budget = {});

// The same texts, one at a time, so that only the ones a caller keeps are
// held: nested links (svg allows them) repeat their inner text in each. The
// parse comes first, so a page over its budget during the parse visits
// nothing; past the budget during the walk, the walk stops and the error
// says so, and the caller must drop what it was given.
util::Error ForEachLinkText(std::string html, const std::function<void(const std::string&)>& visit,
                            const ParseBudget& budget = {});

// One link of a page: its text, as ForEachLinkText gives it, and the value
// of its href attribute as written (empty when it has none, or one longer
// than kMaxLinkText).
struct Link {
  std::string text;
  std::string target;
};

// ForEachLinkText with each link's target beside its text, under the same
// budget (the targets count against it too) and with the same error.
util::Error ForEachLink(std::string html, const std::function<void(const Link&)>& visit,
                        const ParseBudget& budget = {});

// What a page's link becomes: the torrent address made of its text, or none
// for a link that is not taken.
using LinkAddress = std::function<std::optional<std::string>(const std::string& text)>;

// The address `address_of` makes of each link text of `html`, in page order,
// leaving out any longer than kMaxTorrentAddress. Fails, giving nothing,
// when the page spends what is left of `budget` (the error names the bound).
util::Result<std::vector<std::string>> CollectPageLinks(std::string html,
                                                        const LinkAddress& address_of,
                                                        PagesBudget& budget);

// What a page's link becomes when its target decides: the torrent address
// made of the link, or none for a link that is not taken.
using LinkTargetAddress = std::function<std::optional<std::string>(const Link& link)>;

// CollectPageLinks for links judged with their targets beside their texts
// (the targets count against `budget` too).
util::Result<std::vector<std::string>> CollectPageLinkTargets(std::string html,
                                                              const LinkTargetAddress& address_of,
                                                              PagesBudget& budget);

// The link tests are plain, case-sensitive substring tests.
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace readers
