#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace index_page {

// A link text longer than this names no file anyone publishes; such links
// are passed over, so links nested inside each other (svg allows that) cannot
// make the texts grow with the square of the page.
inline constexpr size_t kMaxLinkText = 65536;

// The text of every `a` element of an HTML document, in document order, as a
// browser's textContent gives it: all text inside, at any depth, untrimmed;
// comments, attributes and template contents left out. Never fails: broken
// markup is repaired as the HTML5 parsing algorithm says, after nesting past
// any real page's depth is cut off (see nesting_cap.h). Texts longer than
// kMaxLinkText are left out.
std::vector<std::string> LinkTexts(std::string_view html);

// The same texts, one at a time, so that only the ones a caller keeps are
// held: nested links (svg allows them) repeat their inner text in each.
void ForEachLinkText(std::string html, const std::function<void(const std::string&)>& visit);

// Fetches an index page and, for each link text that `accept` takes, appends
// the format filled with the page address and the text. The page's error, or
// the error of reading its body, is returned as it is.
util::Error CollectLinks(const std::string& page_url,
                         const std::function<bool(const std::string& text)>& accept,
                         std::string_view join_format, std::vector<std::string>& torrent_urls);

// CollectLinks for one page, then the submission of what it found.
util::Error SubmitLinks(transmission::Client& client, const std::string& page_url,
                        const std::function<bool(const std::string& text)>& accept,
                        std::string_view join_format);

// The link tests are plain, case-sensitive substring tests.
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace index_page
