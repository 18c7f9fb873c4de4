#include "readers/index_page.h"

#include <gumbo.h>

#include <optional>
#include <utility>

#include "readers/bounded_parse.h"
#include "readers/nesting_cap.h"
#include "readers/parse_arena.h"
#include "util/quantity_text.h"

namespace readers {
namespace {

// The walk reads the clock once per so many nodes: often enough to stop
// within milliseconds of the deadline, rarely enough to cost nothing.
constexpr unsigned kNodesPerClockCheck = 4096;

// Children of a node in the document tree; template contents are not part of
// the document, as in a browser.
const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;
}

void PushChildren(const GumboNode* node, std::vector<const GumboNode*>& pending) {
  if (const GumboVector* children = ChildrenOf(node))
    for (unsigned i = children->length; i > 0; --i)
      pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
}

enum class Targets { kSkip, kRead };

// The href of a link element as written; empty when absent or overlong.
std::string TargetOf(const GumboNode* link) {
  const GumboAttribute* href = gumbo_get_attribute(&link->v.element.attributes, "href");
  if (href == nullptr) return std::string();
  const std::string_view value(href->value);
  return value.size() <= kMaxLinkText ? std::string(value) : std::string();
}

// Walks the tree with explicit stacks, so deep nesting cannot exhaust the
// call stack, and keeps to the budget: links nested in each other (svg
// allows that) make the walk repeat their insides.
class Walk {
 public:
  explicit Walk(ParseArena& arena) : arena_(arena) {}

  // Visits every link in document order, with its target when `targets`
  // says so; false once over budget.
  bool Run(const GumboNode* root, Targets targets, const std::function<void(const Link&)>& visit) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
      if (!Tick()) return false;
      const GumboNode* node = pending.back();
      pending.pop_back();
      if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_A) {
        std::optional<std::string> text;
        if (!TextContent(node, text)) return false;
        if (text) {
          Link link{std::move(*text), targets == Targets::kRead ? TargetOf(node) : std::string()};
          if (!arena_.Charge(link.text.size() + link.target.size())) return false;
          visit(link);
        }
      }
      PushChildren(node, pending);
    }
    return true;
  }

 private:
  bool Tick() { return ++nodes_ % kNodesPerClockCheck != 0 || arena_.InTime(); }

  // textContent into `text`, left empty once it grows past kMaxLinkText;
  // false once over budget.
  bool TextContent(const GumboNode* root, std::optional<std::string>& text) {
    std::string gathered;
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
      if (gathered.size() > kMaxLinkText) return true;
      if (!Tick()) return false;
      const GumboNode* node = pending.back();
      pending.pop_back();
      switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          gathered += node->v.text.text;
          break;
        default:
          PushChildren(node, pending);
      }
    }
    if (gathered.size() <= kMaxLinkText) text = std::move(gathered);
    return true;
  }

  ParseArena& arena_;
  unsigned nodes_ = 0;
};

util::Error OverBudget(ParseArena::Spent spent, const ParseBudget& budget) {
  switch (spent) {
    case ParseArena::Spent::kTime:
      return util::Error::Of("the page takes longer than " +
                             util::DurationText(budget.time, util::DurationForm::kSymbols) +
                             " to parse");
    case ParseArena::Spent::kMemory:
      return util::Error::Of("no memory left to parse the page");
    case ParseArena::Spent::kNoTimer:
      return util::Error::Of("no timer left to bound the parse of the page");
    default:
      return util::Error::Of("the page needs more than " +
                             util::SizeText(budget.bytes, util::SizeForm::kExactMiBOrBytes) +
                             " to parse");
  }
}

// The texts handed out stay counted in `budget` after the page: the caller
// may keep them.
util::Error WalkLinks(std::string html, Targets targets,
                      const std::function<void(const Link&)>& visit, PagesBudget& budget) {
  // The page's time runs from here: the cap reads every byte the parser will.
  const auto deadline = std::chrono::steady_clock::now() + budget.bounds().time;
  if (!CapNesting(html, deadline)) return OverBudget(ParseArena::Spent::kTime, budget.bounds());
  ParseArena arena(budget.left(), deadline);
  const GumboOutput* output = ParseInArena(arena, html);
  const bool within = output != nullptr && Walk(arena).Run(output->document, targets, visit);
  budget.Spend(arena.charged_bytes());  // fits: the arena had only what was left
  if (!within) return OverBudget(arena.spent(), budget.bounds());
  return util::Error::Ok();
}

// The addresses `address_of` makes of the links of `html`, counted in
// `budget` as they are kept.
util::Result<std::vector<std::string>> CollectLinks(std::string html, Targets targets,
                                                    const LinkTargetAddress& address_of,
                                                    PagesBudget& budget) {
  std::vector<std::string> found;
  size_t kept_bytes = 0;
  if (util::Error failed = WalkLinks(
          std::move(html), targets,
          [&](const Link& link) {
            std::optional<std::string> url = address_of(link);
            if (!url || url->size() > kMaxTorrentAddress) return;
            kept_bytes += sizeof(std::string) + url->size();
            found.push_back(std::move(*url));
          },
          budget))
    return failed;
  if (!budget.Spend(kept_bytes)) return OverBudget(ParseArena::Spent::kBytes, budget.bounds());
  return found;
}

}  // namespace

bool PagesBudget::Spend(size_t bytes) {
  if (bytes > left()) return false;
  spent_ += bytes;
  return true;
}

util::Error ForEachLinkText(std::string html, const std::function<void(const std::string&)>& visit,
                            const ParseBudget& budget) {
  PagesBudget page(budget);
  return WalkLinks(
      std::move(html), Targets::kSkip, [&](const Link& link) { visit(link.text); }, page);
}

util::Error ForEachLink(std::string html, const std::function<void(const Link&)>& visit,
                        const ParseBudget& budget) {
  PagesBudget page(budget);
  return WalkLinks(std::move(html), Targets::kRead, visit, page);
}

util::Result<std::vector<std::string>> LinkTexts(std::string_view html, const ParseBudget& budget) {
  std::vector<std::string> texts;
  if (util::Error failed = ForEachLinkText(
          std::string(html), [&](const std::string& text) { texts.push_back(text); }, budget))
    return failed;
  return texts;
}

util::Result<std::vector<std::string>> CollectPageLinks(std::string html,
                                                        const LinkAddress& address_of,
                                                        PagesBudget& budget) {
  return CollectLinks(
      std::move(html), Targets::kSkip, [&](const Link& link) { return address_of(link.text); },
      budget);
}

util::Result<std::vector<std::string>> CollectPageLinkTargets(std::string html,
                                                              const LinkTargetAddress& address_of,
                                                              PagesBudget& budget) {
  return CollectLinks(std::move(html), Targets::kRead, address_of, budget);
}

}  // namespace readers
