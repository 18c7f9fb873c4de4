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
  return OneOf(name, {"area",  "base",  "br",       "col",     "embed",    "hr",    "img",
                      "input", "link",  "meta",     "param",   "source",   "track", "wbr",
                      "p",     "li",    "dt",       "dd",      "tr",       "td",    "th",
                      "thead", "tbody", "tfoot",    "option",  "optgroup", "rb",    "rt",
                      "rtc",   "rp",    "colgroup", "caption", "html",     "head",  "body"});
}

// Elements whose contents are text up to their own end tag.
bool HoldsRawText(std::string_view name) {
  return OneOf(name,
               {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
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

// One pass over the page, in place: what is kept moves down over what is
// dropped. The open elements are counted as a tokenizer sees them; an end
// tag goes with the start tag it closes.
class NestingCap {
 public:
  NestingCap(std::string& html, size_t max_depth) : html_(html), max_depth_(max_depth) {}

  void Run() {
    while (read_ < html_.size()) Step();
    html_.resize(write_);
  }

 private:
  struct Open {
    bool kept;
    bool link;
    bool foreign;  // svg or math, where links may nest
  };

  // The text up to the next '<', then what starts there.
  void Step() {
    const size_t lt = html_.find('<', read_);
    if (lt == std::string::npos || lt + 1 >= html_.size()) return Keep(html_.size());
    Keep(lt);
    if (html_.compare(lt, 4, "<!--") == 0) return PassComment(lt);
    const bool end_tag = html_[lt + 1] == '/';
    const size_t name_at = lt + (end_tag ? 2 : 1);
    if (name_at >= html_.size() || !IsLetter(html_[name_at])) return PassNonTag(lt);
    PassTag(end_tag, name_at);
  }

  // Moves the text from the read position up to `end` to the write position.
  void Keep(size_t end) {
    if (write_ != read_)
      std::copy(html_.begin() + read_, html_.begin() + end, html_.begin() + write_);
    write_ += end - read_;
    read_ = end;
  }

  void PassComment(size_t lt) {
    const size_t close = html_.find("-->", lt + 4);
    Keep(close == std::string::npos ? html_.size() : close + 3);
  }

  // "<!doctype", "<?", "< " and the like end at the next '>' or stay text;
  // either way they open nothing.
  void PassNonTag(size_t lt) {
    const char after = html_[lt + 1];
    Keep(after == '!' || after == '?' ? TagEnd(html_, lt + 1) : lt + 1);
  }

  void PassTag(bool end_tag, size_t name_at) {
    size_t at = name_at;
    const std::string name = TagName(html_, at);
    const size_t end = TagEnd(html_, at);
    // Raw-text elements hold no elements, so they never count and never go:
    // dropping one would turn its text into markup.
    const bool counts = !AddsNoDepth(name) && !HoldsRawText(name) && name != "plaintext";
    const bool kept = !counts || (end_tag ? CloseElement() : OpenElement(name));
    if (!kept) {
      read_ = end;  // the tag goes
      return;
    }
    Keep(end);
    if (end_tag) return;
    if (HoldsRawText(name)) Keep(RawTextEnd(html_, read_, name));
    if (name == "plaintext") Keep(html_.size());
  }

  // Whether the element's start tag stays.
  bool OpenElement(const std::string& name) {
    const bool link = name == "a";
    // In HTML a new link closes the one still open, as the parser will.
    if (link && foreign_depth_ == 0 && !open_.empty() && open_.back().link) CloseTop();
    // Links may open a little deeper than the cap: a page nested too deep
    // loses its structure there, not its links.
    const size_t limit = link ? max_depth_ + kLinkAllowance : max_depth_;
    const bool kept = kept_depth_ < limit;
    const bool foreign = name == "svg" || name == "math";
    open_.push_back({kept, link, foreign});
    kept_depth_ += kept;
    foreign_depth_ += foreign;
    return kept;
  }

  // Whether the end tag stays: it goes with the start tag it closes; one
  // that closes nothing is left to the parser.
  bool CloseElement() { return open_.empty() || CloseTop(); }

  // Closes the innermost open element; whether its start tag was kept.
  bool CloseTop() {
    const Open top = open_.back();
    open_.pop_back();
    kept_depth_ -= top.kept;
    foreign_depth_ -= top.foreign;
    return top.kept;
  }

  std::string& html_;
  const size_t max_depth_;
  std::vector<Open> open_;
  size_t kept_depth_ = 0;
  size_t foreign_depth_ = 0;
  size_t write_ = 0;
  size_t read_ = 0;
};

}  // namespace

void CapNesting(std::string& html, size_t max_depth) { NestingCap(html, max_depth).Run(); }

}  // namespace index_page
