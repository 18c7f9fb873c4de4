#include "readers/nesting_cap.h"

#include <gtest/gtest.h>

#include "readers/index_page.h"
#include "support/case_name.h"

namespace readers {
namespace {

using namespace std::chrono_literals;

std::string Capped(std::string html, size_t max_depth) {
  EXPECT_TRUE(CapNesting(html, std::chrono::steady_clock::now() + 60s, max_depth));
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
  const std::string html = "<div><!--" + Repeat("<div>", 100) + "--><textarea>" +
                           Repeat("<div>", 100) + "</TEXTAREA><a>x</a></div>";
  EXPECT_EQ(Capped(html, 1), html);
}

// A page of `markup`, then six times `unit`; capped (at 2 unless the case
// says otherwise), how many of the units stay is what the cap counted.
struct TagCase {
  const char* name;  // what the case shows
  std::string markup;
  std::string unit;
  size_t units_kept;  // of 6
  size_t max_depth = 2;
};

using testsupport::PrintTo;

class CapReading : public testing::TestWithParam<TagCase> {};

TEST_P(CapReading, CountsWhatTheParserOpens) {
  const TagCase& c = GetParam();
  EXPECT_EQ(Capped(c.markup + Repeat(c.unit, 6), c.max_depth),
            c.markup + Repeat(c.unit, c.units_kept));
}

// Tags are read as the tokenizer reads them: what it takes for markup
// counts, what it takes for a value, a comment or text does not.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, CapReading,
    testing::Values(
        TagCase{"a quote inside an unquoted value is a character", "<i a=b\">", "<span>", 1},
        TagCase{"a quote in an attribute name is a character", "<i \"a=b>", "<span>", 1},
        TagCase{"a quote after a quoted value starts a name", "<i a=\"1\"\">", "<span>", 1},
        TagCase{"a quoted value may hold '>'", "<i title='a>b' >", "<span>", 1},
        TagCase{"an unquoted value ends at white space", "<i a=b c=\"<span>\">", "<span>", 1},
        TagCase{"a quote opens a value after = and white space", "<i a = \"<span>\">", "<span>", 1},
        TagCase{"\"<!-->\" is a whole comment", "<!-->", "<span>", 2},
        TagCase{"\"<!--->\" is a whole comment", "<!--->", "<span>", 2},
        TagCase{"\"--!>\" ends a comment", "<!-- x --!>", "<span>", 2},
        TagCase{"more dashes before '>' end a comment", "<!-- x ---->", "<span>", 2},
        TagCase{"\"--!\" then \"-->\" ends a comment", "<!-- x --!-->", "<span>", 2},
        TagCase{"\"<!---!>\" does not end a comment", "<!---!>", "<span>", 6},
        TagCase{"dashes then text do not end a comment", "<!-- x -- > --!x ->", "<span>", 6},
        TagCase{"\"<!---->\" is a whole comment", "<!---->", "<span>", 2},
        TagCase{"\"<!----!>\" is a whole comment", "<!----!>", "<span>", 2},
        TagCase{"\"</\" and a non-letter start a comment up to '>'", "</ <span>>", "<span>", 2},
        TagCase{"a doctype ends at its first '>'", "<!DOCTYPE html \"x>", "<span>", 2},
        TagCase{"raw text holds no markup", "<style><span><span></style>", "<span>", 2},
        TagCase{"in svg, raw-text elements hold markup", "<svg><style>", "<g>", 0},
        TagCase{"in svg, an element that closes itself adds no depth", "<svg>", "<g/>", 6},
        TagCase{"in svg, an end tag written as closing itself still closes", "<svg>", "<g></g/>",
                6},
        TagCase{"in svg, CDATA holds no markup", "<svg><![CDATA[<g><g><g>]]>", "<g>", 1}));

// Elements whose end the parser supplies only in some places count where
// they nest, and only there.
INSTANTIATE_TEST_SUITE_P(
    TreeBuilder, CapReading,
    testing::Values(TagCase{"<rt> outside a ruby nests", "", "<rt>", 2},
                    TagCase{"each of rb, rtc and rp nests outside a ruby", "<rb><rtc>", "<rp>", 0},
                    TagCase{"in a ruby, each annotation ends the one before", "<ruby>", "<rt>x", 6},
                    TagCase{"in a ruby, rp leaves an rtc open", "<ruby><rtc>", "<rp>x", 6, 3},
                    TagCase{"in a ruby, under a span, <rt> nests", "<ruby><span>", "<rt>", 0},
                    TagCase{"<optgroup> outside a select nests", "", "<optgroup>", 2},
                    TagCase{"in a select, each optgroup ends the one before", "<select>",
                            "<optgroup><option>x", 6},
                    TagCase{"in svg, table cells nest", "<svg>", "<td>", 1},
                    TagCase{"in svg, void HTML elements close svg", "<svg>", "<img>", 6},
                    TagCase{"a breakout tag leaves svg for HTML", "<svg><g><p>", "<td>", 6},
                    TagCase{"foreignObject holds HTML", "<svg><foreignObject>", "<td>", 6},
                    TagCase{"in math, mi holds HTML", "<math><mi>", "<td>", 6},
                    TagCase{"in svg, mi is an svg element", "<svg><mi>", "<td>", 0}));

// Pages that once held a run for minutes, each ending in a link.
struct HostilePage {
  const char* name;  // what held the run
  std::string (*html)();
};

class HostilePages : public testing::TestWithParam<HostilePage> {};

// Within the page's time bound, which the cap is part of, the link is found.
TEST_P(HostilePages, ReadInTime) {
  const util::Result<std::vector<std::string>> texts =
      LinkTexts(GetParam().html() + "<a>x.torrent</a>");
  ASSERT_TRUE(texts.ok()) << texts.error().message();
  EXPECT_EQ(texts.value(), std::vector<std::string>{"x.torrent"});
}

std::string BoldThenText(const std::string& pile) {
  return pile + "<b>" + std::string(size_t{2} << 20, 'x');
}

std::string Dashes() { return std::string(size_t{8} << 20, '-'); }

INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePages,
    testing::Values(
        // Text after <b>: each character looks down the whole stack of open
        // elements. A quote in an unquoted value hid the spans from the cap,
        // and <rt> outside a ruby was taken as adding no depth.
        HostilePage{"a quote hiding 200,000 spans",
                    [] { return BoldThenText("<x a=b\">" + Repeat("<span>", 200000)); }},
        HostilePage{"<rt> outside a ruby", [] { return BoldThenText(Repeat("<rt>", 40000)); }},
        // The cap looked for both ends of each comment through the rest of
        // the page, reading it once per comment: minutes before the parse.
        HostilePage{"comments, then dashes", [] { return Repeat("<!---->", 4000) + Dashes(); }},
        HostilePage{"comments ended by \"--!>\", then dashes",
                    [] { return Repeat("<!----!>", 4000) + Dashes(); }}));

// The cap counts against the page's time: past its deadline it stops and
// says so, whatever is left to read.
TEST(CapNesting, StopsAtItsDeadline) {
  for (const std::string& html : {std::string("<div>x</div>"), Repeat("<!---->", 100000)}) {
    std::string late = html;
    EXPECT_FALSE(CapNesting(late, std::chrono::steady_clock::now() - 1ms));
    std::string in_time = html;
    EXPECT_TRUE(CapNesting(in_time, std::chrono::steady_clock::now() + 60s));
    EXPECT_EQ(in_time, html);
  }
}

TEST(LinkTexts, TooLongATextIsPassedOver) {
  const std::string huge(kMaxLinkText + 1, 'x');
  EXPECT_EQ(LinkTexts("<a>" + huge + "</a><a>short</a>").value(),
            std::vector<std::string>{"short"});
  const std::string largest(kMaxLinkText, 'x');
  EXPECT_EQ(LinkTexts("<a>" + largest + "</a>").value(), std::vector<std::string>{largest});
}

}  // namespace
}  // namespace readers
