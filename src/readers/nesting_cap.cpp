#include "readers/nesting_cap.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace readers {
namespace {

// How far past the cap a link may still open.
constexpr size_t kLinkAllowance = 64;

// The cap reads the clock once per so many steps: each step costs the time
// of the bytes it passes, so the deadline is kept within milliseconds.
constexpr unsigned kStepsPerClockCheck = 4096;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// In HTML content, elements that never hold others, or whose end the parser
// supplies itself wherever they stand.
bool AddsNoDepth(std::string_view name) {
  return OneOf(name, {"area",   "base",     "br",      "col",    "embed", "hr",    "img",   "input",
                      "link",   "meta",     "param",   "source", "track", "wbr",   "p",     "li",
                      "dt",     "dd",       "tr",      "td",     "th",    "thead", "tbody", "tfoot",
                      "option", "colgroup", "caption", "html",   "head",  "body"});
}

// Ruby's annotations: the parser ends one at the next only while a ruby
// holds them; outside one they nest like any element.
bool InRubyOnly(std::string_view name) { return OneOf(name, {"rb", "rt", "rtc", "rp"}); }

// In HTML content, elements whose contents are text up to their own end tag.
bool HoldsRawText(std::string_view name) {
  return OneOf(name,
               {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Start tags that end svg or math content: the parser closes the foreign
// elements still open and takes the tag as HTML.
bool BreaksOutOfForeign(std::string_view name) {
  return OneOf(
      name, {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
             "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
             "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
             "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
             "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"});
}

// The foreign elements whose contents are HTML again.
bool SvgHoldsHtml(std::string_view name) { return OneOf(name, {"foreignobject", "desc", "title"}); }
bool MathHoldsHtml(std::string_view name) { return OneOf(name, {"mi", "mo", "mn", "ms", "mtext"}); }

// What the tokenizer takes as white space (CR is read as LF before it).
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The lower-case tag name starting at `at`, and where it ends.
std::string TagName(const std::string& html, size_t& at) {
  std::string name;
  while (at < html.size() && !IsSpace(html[at]) && html[at] != '/' && html[at] != '>') {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at])));
    ++at;
  }
  return name;
}

struct TagEnd {
  size_t after;       // just past its '>', or the end of the text
  bool self_closing;  // ends in "/>"
};

// Where the tag whose attributes start at `at` ends, read as the tokenizer
// reads attributes: a quote opens a value only right after "=" (white space
// between allowed), and the value then ends at the same quote; an unquoted
// value ends at white space or '>', any quote in it being a character, and
// so is a quote in an attribute's name.
TagEnd EndOfTag(const std::string& html, size_t at) {
  enum class State { kBetween, kName, kBeforeValue, kUnquoted, kQuoted, kSlash };
  State state = State::kBetween;
  char quote = 0;
  for (; at < html.size(); ++at) {
    const char c = html[at];
    switch (state) {
      case State::kQuoted:
        if (c == quote) state = State::kBetween;
        continue;
      case State::kUnquoted:
        if (c == '>') return {at + 1, false};
        if (IsSpace(c)) state = State::kBetween;
        continue;
      case State::kBeforeValue:
        if (IsSpace(c)) continue;
        if (c == '>') return {at + 1, false};
        if (c == '"' || c == '\'') {
          quote = c;
          state = State::kQuoted;
        } else {
          state = State::kUnquoted;
        }
        continue;
      default:
        break;
    }
    // Between attributes, in a name, or after a '/': '=' opens a value only
    // after a name; anything else starts or continues a name.
    if (c == '>') return {at + 1, state == State::kSlash};
    if (c == '/') {
      state = State::kSlash;
    } else if (IsSpace(c)) {
      if (state == State::kSlash) state = State::kBetween;
    } else if (c == '=' && state == State::kName) {
      state = State::kBeforeValue;
    } else {
      state = State::kName;
    }
  }
  return {html.size(), false};
}

// Where the raw text of `name` ends: at its end tag, in any letter case.
size_t RawTextEnd(const std::string& html, size_t at, const std::string& name) {
  for (size_t lt = html.find("</", at); lt != std::string::npos; lt = html.find("</", lt + 2)) {
    size_t after = lt + 2;
    if (TagName(html, after) == name) return lt;
  }
  return html.size();
}

// Where the comment opened at `lt` ends: "<!-->" and "<!--->" are whole
// comments; after that, two or more dashes then ">" or "!>" end one. The
// search goes forward once, from run of dashes to run of dashes, so a page
// of comments costs the time of reading it: looking for "-->" and "--!>"
// each to the end of the page would read the rest of the page once per
// comment.
size_t CommentEnd(const std::string& html, size_t lt) {
  const size_t body = lt + 4;
  if (html.compare(body, 1, ">") == 0) return body + 1;
  if (html.compare(body, 2, "->") == 0) return body + 2;
  for (size_t dash = html.find('-', body); dash != std::string::npos; dash = html.find('-', dash)) {
    const size_t after = html.find_first_not_of('-', dash);
    if (after == std::string::npos) break;
    if (after - dash >= 2) {
      if (html[after] == '>') return after + 1;
      if (html.compare(after, 2, "!>") == 0) return after + 2;
    }
    dash = after;
  }
  return html.size();
}

// One pass over the page, in place: what is kept moves down over what is
// dropped. The open elements are counted as a tokenizer sees them, with the
// few rules of the tree builder that decide whether an element nests; an
// end tag goes with the start tag it closes.
class NestingCap {
 public:
  NestingCap(std::string& html, std::chrono::steady_clock::time_point deadline, size_t max_depth)
      : html_(html), deadline_(deadline), max_depth_(max_depth) {}

  bool Run() {
    for (unsigned steps = 0; read_ < html_.size(); ++steps) {
      if (steps % kStepsPerClockCheck == 0 && std::chrono::steady_clock::now() > deadline_)
        return false;
      Step();
    }
    html_.resize(write_);
    return true;
  }

 private:
  // What an open element is, as far as the rules here ask.
  enum class Kind : uint8_t { kOther, kLink, kRuby, kAnnotation, kAnnotations, kSelect, kOptgroup };
  // What an open element's contents are read as.
  enum class Holds : uint8_t { kHtml, kSvg, kMath };

  struct Open {
    bool kept;
    Kind kind;
    Holds holds;
    // For a ruby annotation or an optgroup: whether the element beneath the
    // run of its like is a ruby, or a select, which ends them one by one.
    bool ended_by_next;
  };

  // The text up to the next '<', then what starts there.
  void Step() {
    const size_t lt = html_.find('<', read_);
    if (lt == std::string::npos || lt + 1 >= html_.size()) return Keep(html_.size());
    Keep(lt);
    if (html_.compare(lt, 4, "<!--") == 0) return Keep(CommentEnd(html_, lt));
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

  // "<!doctype", "<?", "</ " and the like are passed over up to the next '>'
  // (CDATA in svg or math up to its "]]>"); a '<' before anything else is
  // text. Either way they open nothing.
  void PassNonTag(size_t lt) {
    const char after = html_[lt + 1];
    if (after != '!' && after != '?' && after != '/') return Keep(lt + 1);
    if (Context() != Holds::kHtml && html_.compare(lt, 9, "<![CDATA[") == 0) {
      const size_t close = html_.find("]]>", lt + 9);
      return Keep(close == std::string::npos ? html_.size() : close + 3);
    }
    const size_t close = html_.find('>', lt + 2);
    Keep(close == std::string::npos ? html_.size() : close + 1);
  }

  void PassTag(bool end_tag, size_t name_at) {
    size_t at = name_at;
    const std::string name = TagName(html_, at);
    const TagEnd end = EndOfTag(html_, at);
    if (!end_tag && Context() != Holds::kHtml && BreaksOutOfForeign(name)) LeaveForeign();
    const bool foreign = Context() != Holds::kHtml || name == "svg" || name == "math";
    // Raw-text elements hold no elements, so they never count and never go:
    // dropping one would turn its text into markup. In svg and math every
    // element nests, unless it closes itself.
    const bool raw = !foreign && (HoldsRawText(name) || name == "plaintext");
    const bool counts = foreign ? end_tag || !end.self_closing : !AddsNoDepth(name) && !raw;
    const bool kept = !counts || (end_tag ? CloseElement() : OpenElement(name));
    if (!kept) {
      read_ = end.after;  // the tag goes
      return;
    }
    Keep(end.after);
    if (end_tag || !raw) return;
    Keep(name == "plaintext" ? html_.size() : RawTextEnd(html_, read_, name));
  }

  // What a new element's surroundings are read as.
  Holds Context() const { return open_.empty() ? Holds::kHtml : open_.back().holds; }

  // Closes the foreign elements up to the innermost whose contents are HTML.
  void LeaveForeign() {
    while (Context() != Holds::kHtml) CloseTop();
  }

  static Kind KindOf(const std::string& name) {
    if (name == "a") return Kind::kLink;
    if (name == "ruby") return Kind::kRuby;
    if (name == "rtc") return Kind::kAnnotations;
    if (InRubyOnly(name)) return Kind::kAnnotation;
    if (name == "select") return Kind::kSelect;
    if (name == "optgroup") return Kind::kOptgroup;
    return Kind::kOther;
  }

  // What the contents of `name`, opened here, are read as.
  Holds HoldsOf(const std::string& name) const {
    switch (Context()) {
      case Holds::kSvg:
        return SvgHoldsHtml(name) ? Holds::kHtml : Holds::kSvg;
      case Holds::kMath:
        return MathHoldsHtml(name) ? Holds::kHtml : Holds::kMath;
      default:
        return name == "svg" ? Holds::kSvg : name == "math" ? Holds::kMath : Holds::kHtml;
    }
  }

  // Whether the element's start tag stays.
  bool OpenElement(const std::string& name) {
    const bool html = Context() == Holds::kHtml;
    const Kind kind = html ? KindOf(name) : Kind::kOther;
    if (html) CloseImpliedBy(kind);
    // Links may open a little deeper than the cap: a page nested too deep
    // loses its structure there, not its links.
    const size_t limit = name == "a" ? max_depth_ + kLinkAllowance : max_depth_;
    const bool kept = kept_depth_ < limit;
    // A dropped element is not there for the parser, so what it holds is
    // read as what holds it.
    const Holds holds = kept ? HoldsOf(name) : Context();
    open_.push_back({kept, kind, holds, EndedByNext(kind)});
    kept_depth_ += kept;
    return kept;
  }

  // Whether a new element of `kind` on top is ended by the next of its like.
  bool EndedByNext(Kind kind) const {
    if (open_.empty()) return false;
    const Open& below = open_.back();
    const bool annotation = kind == Kind::kAnnotation || kind == Kind::kAnnotations;
    if (annotation && (below.kind == Kind::kAnnotation || below.kind == Kind::kAnnotations))
      return below.ended_by_next;
    if (kind == Kind::kOptgroup && below.kind == Kind::kOptgroup) return below.ended_by_next;
    return (annotation && below.kind == Kind::kRuby) ||
           (kind == Kind::kOptgroup && below.kind == Kind::kSelect);
  }

  // Closes what the parser closes before it opens an element of `kind`: a
  // new link closes the one still open; while a ruby holds them, the next
  // ruby annotation ends those before it (rt and rp leave an rtc open); in a
  // select, an optgroup ends the one before it. Elsewhere they nest.
  void CloseImpliedBy(Kind kind) {
    if (open_.empty()) return;
    if (kind == Kind::kLink && open_.back().kind == Kind::kLink) {
      CloseTop();
      return;
    }
    const auto ends = [&](Kind below) {
      if (kind == Kind::kOptgroup) return below == Kind::kOptgroup;
      if (kind == Kind::kAnnotations)
        return below == Kind::kAnnotation || below == Kind::kAnnotations;
      return kind == Kind::kAnnotation && below == Kind::kAnnotation;
    };
    while (!open_.empty() && ends(open_.back().kind) && open_.back().ended_by_next) CloseTop();
  }

  // Whether the end tag stays: it goes with the start tag it closes; one
  // that closes nothing is left to the parser.
  bool CloseElement() { return open_.empty() || CloseTop(); }

  // Closes the innermost open element; whether its start tag was kept.
  bool CloseTop() {
    const Open top = open_.back();
    open_.pop_back();
    kept_depth_ -= top.kept;
    return top.kept;
  }

  std::string& html_;
  const std::chrono::steady_clock::time_point deadline_;
  const size_t max_depth_;
  std::vector<Open> open_;
  size_t kept_depth_ = 0;
  size_t write_ = 0;
  size_t read_ = 0;
};

}  // namespace

bool CapNesting(std::string& html, std::chrono::steady_clock::time_point deadline,
                size_t max_depth) {
  return NestingCap(html, deadline, max_depth).Run();
}

}  // namespace readers
