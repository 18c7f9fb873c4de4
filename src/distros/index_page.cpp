/*
 * Finds the links of an HTML page and submits the torrents they name. The page is fetched whole,
 * capped in nesting, parsed by gumbo and walked in page order; the text of each link goes to a
 * callback, which keeps what the caller's filter accepts, joined to the page address. Both tree
 * walks use a stack of their own instead of recursion.
 */
#include "distros/index_page.h"

#include <gumbo.h>

#include <memory>
#include <optional>

#include "common/address_template.h"
#include "common/get_response.h"
#include "common/submission.h"
#include "distros/nesting_cap.h"

namespace index_page {
namespace {

// Lets a unique_ptr free the parse tree. The default options fit here because the parse changes
// just max_errors, not the allocator.
struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Children of a node in the document tree; template contents are not part of
// the document, as in a browser.
const GumboVector* ChildrenOf(const GumboNode* node) {
  // Gumbo marks a template element with a node type of its own, so it ends at nullptr, as text and
  // comments do, and its contents are skipped.
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;
}

// textContent, walked with an explicit stack so deep nesting cannot exhaust
// the call stack; nullopt once it grows past kMaxLinkText.
std::optional<std::string> TextContent(const GumboNode* root) {
  std::string text;
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    // Checked before each node, so the text can pass the bound by one node's text at most before
    // the walk stops.
    if (text.size() > kMaxLinkText) return std::nullopt;
    const GumboNode* node = pending.back();
    pending.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text += node->v.text.text;
        break;
      default:
        // Children are pushed last to first so that they pop in page order: for "<b>a</b>c" the b
        // element is popped before c, giving "ac".
        if (const GumboVector* children = ChildrenOf(node))
          for (unsigned i = children->length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  // The check in the loop runs before a node is added, so the text of the last node is measured
  // here.
  if (text.size() > kMaxLinkText) return std::nullopt;
  return text;
}

}  // namespace

void ForEachLinkText(std::string html, const std::function<void(const std::string&)>& visit) {
  // Has to come before the parse, since the depth of the tree is settled there.
  CapNesting(html);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list would cost memory quadratic in the nesting depth
  // The output owns every node, so it must outlive the walk below; the visitor gets a copied
  // string, not a node.
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&options, html.data(), html.size()));
  std::vector<const GumboNode*> pending{output->document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    // A link over kMaxLinkText is passed over without an error, while one that holds just an image
    // is visited with an empty text.
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_A)
      if (std::optional<std::string> text = TextContent(node)) visit(*text);
    if (const GumboVector* children = ChildrenOf(node))
      for (unsigned i = children->length; i > 0; --i)
        pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
  }
}

std::vector<std::string> LinkTexts(std::string_view html) {
  std::vector<std::string> texts;
  ForEachLinkText(std::string(html), [&](const std::string& text) { texts.push_back(text); });
  return texts;
}

// Appends to torrent_urls, keeping what it already holds; an error returns before anything is
// added.
util::Error CollectLinks(const std::string& page_url,
                         const std::function<bool(const std::string& text)>& accept,
                         std::string_view join_format, std::vector<std::string>& torrent_urls) {
  util::Result<std::unique_ptr<http::BodyStream>> body = common::GetResponse(page_url);
  if (!body.ok()) return body.error();
  util::Result<std::string> html = http::ReadAll(*body.value());
  if (!html.ok()) return html.error();
  ForEachLinkText(std::move(html.value()), [&](const std::string& text) {
    if (accept(text)) torrent_urls.push_back(common::FillTemplate(join_format, {page_url, text}));
  });
  return util::Error::Ok();
}

util::Error SubmitLinks(transmission::Client& client, const std::string& page_url,
                        const std::function<bool(const std::string& text)>& accept,
                        std::string_view join_format) {
  std::vector<std::string> torrent_urls;
  // A failed page returns here, before anything reaches the client.
  if (util::Error failed = CollectLinks(page_url, accept, join_format, torrent_urls)) return failed;
  return common::SubmitTorrents(client, torrent_urls);
}

}  // namespace index_page
