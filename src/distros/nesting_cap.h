#pragma once

#include <cstddef>
#include <string>

namespace index_page {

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
// as it is. Depth is counted as a tokenizer sees it: void elements and those
// whose end tag may be left out do not count, and comments and the contents
// of raw-text elements are passed over.
void CapNesting(std::string& html, size_t max_depth = kMaxNesting);

}  // namespace index_page
