/*
 * Runs CapNesting and LinkTexts on small and oversized HTML strings. Capped returns the page as
 * the in-place edit leaves it, and Repeat builds the long chains. Results are compared with exact
 * text, so a lost or moved byte fails, except for links inside svg, where only the size is
 * compared.
 */
#include "distros/nesting_cap.h"

#include <gtest/gtest.h>

#include "distros/index_page.h"

namespace index_page {
namespace {

// By value, because CapNesting changes the string it is given.
std::string Capped(std::string html, size_t max_depth) {
  CapNesting(html, max_depth);
  return html;
}

std::string Repeat(const std::string& unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(CapNesting, LeavesAPageWithinTheCapUntouched) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>Index of /</title><style>a>b{}</style></head>"
      "<body><h1>Index</h1><table><tr><td><a href=\"x\" title='a>b'>x.torrent</a></td></tr>"
      "<tr><td><img src=i><br></td></tr></table><!-- <div><div><div> -->"
      "<script>if (a<b) document.write('<div><div>')</script><pre><a>y</a>\n</pre></body></html>";
  EXPECT_EQ(Capped(page, 3), page);
}

TEST(CapNesting, DropsOnlyWhatOpensPastTheCap) {
  EXPECT_EQ(Capped("<div><div><div>x</div></div></div>", 2), "<div><div>x</div></div>");
  // The div uses up the one level, so span and b lose both their tags while x, y and z stay.
  EXPECT_EQ(Capped("<div><span><b>x</b>y</span>z</div>", 1), "<div>xyz</div>");
  // Elements the parser closes by itself, and void ones, do not count.
  EXPECT_EQ(Capped("<ul><li>a<li>b<li>c</ul><p>d<p>e<br><hr>", 1),
            "<ul><li>a<li>b<li>c</ul><p>d<p>e<br><hr>");
}

TEST(CapNesting, KeepsLinksBelowADeepPile) {
  const std::string html = Repeat("<div>", 5000) + "<a href=x>deep.torrent</a>";
  EXPECT_EQ(Capped(html, 10), Repeat("<div>", 10) + "<a href=x>deep.torrent</a>");
  // A chain of links left open does not pile up: each closes the one before.
  const std::string chain = Repeat("<a>x.torrent", 2000);
  EXPECT_EQ(Capped(chain, 10), chain);
  // In svg links do nest, so there they count.
  const std::string nested = "<svg>" + Repeat("<a>x", 2000);
  EXPECT_LT(Capped(nested, 10).size(), nested.size());
}

TEST(CapNesting, CommentsAndRawTextOpenNothing) {
  // The outer div fills the cap, so counting even one of the 200 divs inside would change the
  // page.
  const std::string html = "<div><!--" + Repeat("<div>", 100) + "--><textarea>" +
                           Repeat("<div>", 100) + "</TEXTAREA><a>x</a></div>";
  EXPECT_EQ(Capped(html, 1), html);
}

TEST(LinkTexts, TooLongATextIsPassedOver) {
  // One byte over the limit drops the text whole; exactly kMaxLinkText, below, is kept.
  const std::string huge(kMaxLinkText + 1, 'x');
  EXPECT_EQ(LinkTexts("<a>" + huge + "</a><a>short</a>").value(),
            std::vector<std::string>{"short"});
  const std::string largest(kMaxLinkText, 'x');
  EXPECT_EQ(LinkTexts("<a>" + largest + "</a>").value(), std::vector<std::string>{largest});
}

}  // namespace
}  // namespace index_page
