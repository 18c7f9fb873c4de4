#include "readers/index_page.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/case_name.h"

namespace readers {
namespace {

using namespace std::string_view_literals;
using Texts = std::vector<std::string>;

struct Case {
  const char* name;       // what the case shows
  std::string_view html;  // a view, so that a NUL byte can stand inside it
  Texts texts;
};

// The texts of a page within its budget, as every page here is.
Texts TextsOf(std::string_view html) {
  util::Result<Texts> texts = LinkTexts(html);
  EXPECT_TRUE(texts.ok()) << texts.error().message();
  return texts.ok() ? texts.value() : Texts{};
}

// Failures name the case, not its bytes.
using testsupport::PrintTo;

class LinkTextCase : public testing::TestWithParam<Case> {};

TEST_P(LinkTextCase, GivesTextContentInDocumentOrder) {
  EXPECT_EQ(TextsOf(GetParam().html), GetParam().texts) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    LinkText, LinkTextCase,
    testing::Values(
        Case{"whitespace kept exactly",
             "<a>  Fedora-40.torrent \n\t</a>"sv,
             {"  Fedora-40.torrent \n\t"}},
        Case{"whitespace-only text", "<a> \n </a>"sv, {" \n "}},
        Case{"line break inside", "<a>Fedora-\n40.torrent</a>"sv, {"Fedora-\n40.torrent"}},
        Case{"the href is never read",
             "<a href=\"other.iso\">Fedora-40.torrent</a>"sv,
             {"Fedora-40.torrent"}},
        Case{"text split across nested elements",
             "<a>Fedora-<b>40</b>.torrent</a>"sv,
             {"Fedora-40.torrent"}},
        Case{"deeper nesting", "<a><span>a<i>b<b>c</b></i>d</span>e</a>"sv, {"abcde"}},
        Case{"a comment adds nothing",
             "<a>Fedora-<!-- 39 -->40.torrent</a>"sv,
             {"Fedora-40.torrent"}},
        Case{"CDATA in HTML content is a comment", "<a>x<![CDATA[y]]>z</a>"sv, {"xz"}},
        Case{"character references decoded", "<a>a&amp;b &lt;&#65;&#x42;&gt;</a>"sv, {"a&b <AB>"}},
        Case{"upper-case tags", "<A HREF=\"x\">Up</A>"sv, {"Up"}},
        Case{"same text twice gives two entries",
             "<a>x.torrent</a><a>x.torrent</a>"sv,
             {"x.torrent", "x.torrent"}},
        Case{"document order", "<p><a>1</a></p><div><a>2</a><a>3</a></div>"sv, {"1", "2", "3"}},
        Case{"no links", "<html><body><p>nothing here</p></body></html>"sv, {}},
        Case{"empty body", ""sv, {}},
        // A link without text still counts, with an empty text.
        Case{"empty link", "<a href=\"x\"></a>"sv, {""}},
        Case{"template contents are not in the document",
             "<template><a>t</a></template><a>after</a>"sv,
             {"after"}},
        Case{
            "template text inside a link is left out", "<a>x<template>y</template>z</a>"sv, {"xz"}},
        Case{"CR LF and lone CR become LF", "<a>l1\r\nl2\rl3\r</a>"sv, {"l1\nl2\nl3\n"}},
        Case{"attributes are not text", "<a href=\"h.torrent\" title=\"T\">text</a>"sv, {"text"}},
        Case{"an img alt is not text", "<a><img alt=\"alt\">img</a>"sv, {"img"}},
        Case{"a NUL byte does not end the document", "<p>x\0y</p><a>after</a>"sv, {"after"}},
        Case{"a NUL byte in link text is dropped",
             "<a>nul\0here</a><a>next</a>"sv,
             {"nulhere", "next"}},
        Case{"a link in a table is foster-parented before it",
             "<table><a>foster</a><tr><td><a>cell</a></td></tr></table>"sv,
             {"foster", "cell"}},
        Case{"a link around a table",
             "<a>outer<table><tr><td><a>inner</a></td></tr></table>tail</a>"sv,
             {"outerinnertail", "inner"}},
        Case{"nested links are split by the parser", "<a>1<a>2</a>3</a>"sv, {"1", "2"}},
        Case{"misnested formatting", "<a>foo<b>bar</a>baz</b>"sv, {"foobar"}},
        Case{"a link in the head", "<head><a>in head</a></head>"sv, {"in head"}},
        Case{
            "script text is no link", "<script>var s = '<a>no</a>';</script><a>yes</a>"sv, {"yes"}},
        Case{"an svg link counts", "<svg><a><text>s</text></a></svg>"sv, {"s"}},
        Case{"CDATA in svg is text", "<svg><a><![CDATA[c]]>d</a></svg>"sv, {"cd"}},
        Case{"end of input inside a link", "<a>unclosed"sv, {"unclosed"}},
        Case{"autoindex line",
             "<pre><a href=\"../\">../</a>\n<a href=\"F-40.torrent\">F-40.torrent</a>"
             "       12-Apr-2024 10:00   51234\n</pre>"sv,
             {"../", "F-40.torrent"}}));

// Malformed markup must not cost memory quadratic in its depth: 20,000
// unclosed elements once took gigabytes. The parse runs in a child process
// under an address-space cap, so a regression fails here instead of swapping.
TEST(LinkTextDeepNesting, FindsTheLinkInBoundedMemory) {
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<div>";
  html += "<a>deep.torrent</a>";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#ifndef __SANITIZE_ADDRESS__  // its shadow memory needs a vast address space
    const rlimit cap{1L << 30, 1L << 30};
    setrlimit(RLIMIT_AS, &cap);
#endif
    const util::Result<Texts> texts = LinkTexts(html);
    _exit(texts.ok() && texts.value() == Texts{"deep.torrent"} ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the parse died, signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the link was not found";
#ifdef __SANITIZE_ADDRESS__
  constexpr long kLimitKiB = 1024L * 1024;  // redzones and quarantine cost extra
#else
  constexpr long kLimitKiB = 256L * 1024;
#endif
  EXPECT_LT(usage.ru_maxrss, kLimitKiB) << "peak RSS in KiB";
}

// Each link's target comes with its text, as written; a link without an
// href, or with one past the text bound, has an empty target.
TEST(LinkTargets, ComeAsWrittenBesideTheirTexts) {
  const std::string overlong(kMaxLinkText + 1, 'x');
  const std::string html =
      "<a href=\"9.4/\">9.4/</a><a>none</a>"
      "<a href=\"Rocky-9.4-x86_64-dvd.torrent\">Rocky-9.4-x86_64-dv..&gt;</a>"
      "<a href=\"%41&amp;b\">escaped</a><a href=\"" +
      overlong + "\">long</a>";
  std::vector<std::pair<std::string, std::string>> links;
  ASSERT_FALSE(
      ForEachLink(html, [&](const Link& link) { links.emplace_back(link.text, link.target); }));
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::string>>{
                       {"9.4/", "9.4/"},
                       {"none", ""},
                       {"Rocky-9.4-x86_64-dv..>", "Rocky-9.4-x86_64-dvd.torrent"},
                       {"escaped", "%41&b"},
                       {"long", ""}}));
}

// The targets count against the parse budget: a page of short texts with
// long targets fits it for the texts alone, not with the targets.
TEST(LinkTargets, CountAgainstTheBudget) {
  std::string html;
  for (int i = 0; i < 64; ++i) html += "<a href=\"" + std::string(4096, 'x') + "\">x</a>";
  const ParseBudget budget{size_t{448} << 10, std::chrono::seconds(10)};
  ASSERT_TRUE(LinkTexts(html, budget).ok());
  size_t visited = 0;
  const util::Error failed = ForEachLink(
      html, [&](const Link&) { ++visited; }, budget);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.message(), "the page needs more than 458752 bytes to parse");
}

// A link of `size` bytes of text: "x.torrent" padded in front.
std::string LinkOfSize(size_t size) { return "<a>" + std::string(size - 9, 'x') + "x.torrent</a>"; }

// Joins a link text that holds ".torrent" to the page, as an index page's
// source does.
LinkAddress TorrentsUnder(const std::string& page) {
  return [page](const std::string& text) -> std::optional<std::string> {
    if (!Contains(text, ".torrent")) return std::nullopt;
    return page + "/" + text;
  };
}

// The address built from a link is kept up to 2,048 bytes; a longer one is
// skipped, and the page goes on.
TEST(CollectPageLinks, SkipsAddressesPastTheirBound) {
  const std::string page = "http://h/p";  // "%s/%s" adds it and a '/'
  const size_t longest = kMaxTorrentAddress - page.size() - 1;
  PagesBudget budget;
  const auto found = CollectPageLinks(
      LinkOfSize(longest + 1) + LinkOfSize(longest) + "<a>y.iso</a>" + "<a>z.torrent</a>",
      TorrentsUnder(page), budget);
  ASSERT_TRUE(found.ok()) << found.error().message();
  ASSERT_EQ(found.value().size(), 2u);
  EXPECT_EQ(found.value()[0].size(), kMaxTorrentAddress);
  EXPECT_EQ(found.value()[0], page + "/" + std::string(longest - 9, 'x') + "x.torrent");
  EXPECT_EQ(found.value()[1], "http://h/p/z.torrent");
}

// The pages of one run share the budget: what a page's texts took, and the
// addresses kept from them, stay spent for the next, so pages each well
// within the budget are not within it together. The error names the run's
// bound, and nothing of the failed page is kept.
TEST(CollectPageLinks, PagesShareOneBudget) {
  std::string html;
  for (int i = 0; i < 100; ++i) html += LinkOfSize(1000);  // 100 KB of texts
  const ParseBudget bounds{size_t{1} << 20, std::chrono::seconds(10)};
  const LinkAddress all = [](const std::string& text) -> std::optional<std::string> {
    return "http://h/p/" + text;
  };
  const LinkAddress none = [](const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  for (const LinkAddress& address_of : {all, none}) {
    PagesBudget run(bounds);
    size_t found = 0;
    int pages = 0;
    util::Error failed;
    while (pages < 20) {
      auto page = CollectPageLinks(html, address_of, run);
      if (!page.ok()) {
        failed = page.error();
        break;
      }
      found += page.value().size();
      ++pages;
    }
    ASSERT_TRUE(failed) << "20 pages of 100 KB of texts fit 1 MiB";
    EXPECT_EQ(failed.message(), "the page needs more than 1 MiB to parse");
    EXPECT_GE(pages, 2);
    EXPECT_EQ(found, address_of("") ? 100u * pages : 0u);
    // Each page alone fits.
    PagesBudget page(bounds);
    EXPECT_TRUE(CollectPageLinks(html, address_of, page).ok());
  }
}

// A link judged by its target is handed its text and its target as written;
// what it makes of them is kept in page order, and the targets count
// against the run's budget as the texts do.
TEST(CollectPageLinkTargets, JudgesEachLinkWithItsTarget) {
  const std::string html =
      "<a href=\"a.iso.torrent\">Desktop image (BitTorrent download)</a><a>no target</a>"
      "<a href=\"b.iso\">b.iso</a><a href=\"c.iso.torrent\">c</a>";
  std::vector<Link> seen;
  PagesBudget budget;
  const auto found = CollectPageLinkTargets(
      html,
      [&](const Link& link) -> std::optional<std::string> {
        seen.push_back(link);
        if (!link.target.ends_with(".torrent")) return std::nullopt;
        return "http://h/" + link.target;
      },
      budget);
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(found.value(), (Texts{"http://h/a.iso.torrent", "http://h/c.iso.torrent"}));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "Desktop image (BitTorrent download)");
  EXPECT_EQ(seen[1].target, "");
  EXPECT_EQ(seen[2].target, "b.iso");

  std::string long_targets;
  for (int i = 0; i < 64; ++i) long_targets += "<a href=\"" + std::string(4096, 'x') + "\">x</a>";
  const ParseBudget bounds{size_t{448} << 10, std::chrono::seconds(10)};
  const auto none = [](const Link&) -> std::optional<std::string> { return std::nullopt; };
  PagesBudget texts_only(bounds);
  ASSERT_TRUE(CollectPageLinks(long_targets, TorrentsUnder("http://h"), texts_only).ok());
  PagesBudget with_targets(bounds);
  const auto over = CollectPageLinkTargets(long_targets, none, with_targets);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "the page needs more than 458752 bytes to parse");
}

TEST(LinkTextContains, IsAPlainCaseSensitiveSubstringTest) {
  EXPECT_TRUE(Contains("Fedora-140.torrent", "40.torrent"));
  EXPECT_TRUE(Contains("x", ""));
  EXPECT_TRUE(Contains("torrents/", "torrent"));
  EXPECT_FALSE(Contains("F-40.TORRENT", ".torrent"));
  EXPECT_FALSE(Contains("", "torrent"));
  EXPECT_FALSE(Contains("torren", "torrent"));
}

}  // namespace
}  // namespace readers
