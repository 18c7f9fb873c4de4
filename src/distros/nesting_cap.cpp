#include "distros/nesting_cap.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace index_page {
namespace {

// How far past the cap a link may still open.
constexpr size_t kLinkAllowance = 64;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold others, or whose end the parser supplies itself.
bool AddsNoDepth(std::string_view name) {
  return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                      "param", "source", "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th",
                      "thead", "tbody", "tfoot", "option", "optgroup", "rb", "rt", "rtc", "rp",
                      "colgroup", "caption", "html", "head", "body"});
}

// Elements whose contents are text up to their own end tag.
bool HoldsRawText(std::string_view name) {
  return OneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                      "noframes"});
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The lower-case tag name starting at `at`, and where it ends.
std::string TagName(const std::string& html, size_t& at) {
  std::string name;
  while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) &&
         html[at] != '/' && html[at] != '>') {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at])));
    ++at;
  }
  return name;
}

// The position just past the '>' that ends the tag whose attributes start at
// `at`, skipping quoted values; the end of the text if there is none.
size_t TagEnd(const std::string& html, size_t at) {
  while (at < html.size()) {
    const char c = html[at];
    if (c == '>') return at + 1;
    if (c == '"' || c == '\'') {
      const size_t close = html.find(c, at + 1);
      if (close == std::string::npos) return html.size();
      at = close + 1;
    } else {
      ++at;
    }
  }
  return html.size();
}

// Where the raw text of `name` ends: at its end tag, in any letter case.
size_t RawTextEnd(const std::string& html, size_t at, const std::string& name) {
  for (size_t lt = html.find("</", at); lt != std::string::npos; lt = html.find("</", lt + 2)) {
    size_t after = lt + 2;
    if (TagName(html, after) == name) return lt;
  }
  return html.size();
}

}  // namespace

void CapNesting(std::string& html, size_t max_depth) {
  // The open elements as counted; an end tag goes with the start tag it
  // closes.
  struct Open {
    bool kept;
    bool link;
    bool foreign;  // svg or math, where links may nest
  };
  std::vector<Open> open;
  size_t kept_depth = 0;
  size_t foreign_depth = 0;
  size_t write = 0;
  size_t read = 0;
  const auto keep = [&](size_t end) {
    if (write != read) std::copy(html.begin() + read, html.begin() + end, html.begin() + write);
    write += end - read;
    read = end;
  };
  while (read < html.size()) {
    const size_t lt = html.find('<', read);
    if (lt == std::string::npos || lt + 1 >= html.size()) {
      keep(html.size());
      break;
    }
    keep(lt);
    if (html.compare(lt, 4, "<!--") == 0) {
      const size_t close = html.find("-->", lt + 4);
      keep(close == std::string::npos ? html.size() : close + 3);
      continue;
    }
    const bool end_tag = html[lt + 1] == '/';
    size_t at = lt + (end_tag ? 2 : 1);
    if (at >= html.size() || !IsLetter(html[at])) {
      // Not a tag: "<!doctype", "<?", "< " and the like end at the next '>'
      // or stay text; either way they open nothing.
      keep(html[lt + 1] == '!' || html[lt + 1] == '?' ? TagEnd(html, lt + 1) : lt + 1);
      continue;
    }
    const std::string name = TagName(html, at);
    const size_t end = TagEnd(html, at);
    bool kept = true;
    // Raw-text elements hold no elements, so they never count and never go:
    // dropping one would turn its text into markup.
    if (!AddsNoDepth(name) && !HoldsRawText(name) && name != "plaintext") {
      const bool link = name == "a";
      const auto close_top = [&] {
        kept = open.back().kept;
        kept_depth -= kept;
        foreign_depth -= open.back().foreign;
        open.pop_back();
      };
      if (!end_tag) {
        // In HTML a new link closes the one still open, as the parser will.
        if (link && foreign_depth == 0 && !open.empty() && open.back().link) close_top();
        // Links may open a little deeper than the cap: a page nested too deep
        // loses its structure there, not its links.
        const size_t limit = link ? max_depth + kLinkAllowance : max_depth;
        kept = kept_depth < limit;
        const bool foreign = name == "svg" || name == "math";
        open.push_back({kept, link, foreign});
        kept_depth += kept;
        foreign_depth += foreign;
      } else if (!open.empty()) {
        close_top();
      }
    }
    if (!kept) {
      read = end;
      continue;
    }
    keep(end);
    if (!end_tag && HoldsRawText(name)) keep(RawTextEnd(html, read, name));
    if (!end_tag && name == "plaintext") keep(html.size());
  }
  html.resize(write);
}

}  // namespace index_page
