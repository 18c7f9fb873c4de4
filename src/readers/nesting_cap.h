#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace readers {

// Deeper than this, no real index page goes. The parse budget (see
// index_page.h) is what bounds a hostile page; the cap keeps a page that is
// merely nested deep readable within it: parsed as it is, 100,000 unclosed
// <div> cost the parser time in the square of their depth and spend the
// 10 s budget, where capped they parse in milliseconds and a link below them
// is still found.
inline constexpr size_t kMaxNesting = 256;

// Removes, in place, the start tags that would open elements deeper than
// `max_depth`, and the end tags that close them, before the page is parsed.
// Links may open a little deeper, so a link below a deep pile of unclosed
// elements is still found. A page that never nests that deep is left exactly
// as it is. Depth is counted as the tokenizer reads the page (attribute
// values, comments and the contents of raw-text elements are passed over as
// it passes them) with the tree builder's rules for what nests: void
// elements and those whose end the parser supplies do not count, ruby
// annotations and optgroups count where the parser lets them nest (outside
// a ruby, a select), and in svg and math every element counts. The count is
// a model, not the parser: an end tag closes the innermost element, matched
// or not, so some piles still pass; the parse's own budget bounds those.
// The cap reads the page once, forward, and is part of the page's time
// budget: false, with `html` half-capped and not to be parsed, when
// `deadline` comes first.
[[nodiscard]] bool CapNesting(std::string& html, std::chrono::steady_clock::time_point deadline,
                              size_t max_depth = kMaxNesting);

}  // namespace readers
