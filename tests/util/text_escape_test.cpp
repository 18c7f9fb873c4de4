/*
 * Holds the functions that make text fit to show to exact strings: QuoteValue and Printable
 * escape, Shortened cuts, and PrintableList joins several texts. The first tests cover which
 * characters are escaped and in what form. The LongText tests then cover the cut at
 * kShownTextBytes, which both escaping functions share with Shortened.
 */
#include "util/text_escape.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(QuoteValue, EscapesQuotesBackslashesAndUnprintables) {
  EXPECT_EQ(QuoteValue(""), "\"\"");
  EXPECT_EQ(QuoteValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(QuoteValue("\t\n\r\a\b\f\v"), "\"\\t\\n\\r\\a\\b\\f\\v\"");
  // Control bytes without a short escape of their own take two hex digits.
  EXPECT_EQ(QuoteValue(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
  // The length is given because a string built from the bare literal would end at the NUL and be
  // empty.
  EXPECT_EQ(QuoteValue(std::string("\0", 1)), "\"\\x00\"");
  EXPECT_EQ(QuoteValue("caf\xc3\xa9"), "\"caf\xc3\xa9\"");       // printable UTF-8 kept
  EXPECT_EQ(QuoteValue("\xff"), "\"\\xff\"");                    // invalid byte
  // A valid but unprintable character is shown by its code point, not its bytes: c2 85 decodes to
  // 2 * 64 + 5 = 0x85. Only bytes that are not valid UTF-8, as in the line above, use the \x form
  // for values past ASCII.
  EXPECT_EQ(QuoteValue("\xc2\x85"), "\"\\u0085\"");              // C1 control
  EXPECT_EQ(QuoteValue("\xc2\xa0"), "\"\\u00a0\"");              // no-break space
  EXPECT_EQ(QuoteValue("\xe2\x80\x8b"), "\"\\u200b\"");          // zero-width space
  EXPECT_EQ(QuoteValue("\xef\xbb\xbf"), "\"\\ufeff\"");          // byte-order mark
  // Code points above ffff need the long form, a capital U with eight digits.
  EXPECT_EQ(QuoteValue("\xf3\xb0\x80\x80"), "\"\\U000f0000\"");  // private use
  EXPECT_EQ(QuoteValue("\xe2\x82\xac\xf0\x9f\x98\x80"), "\"\xe2\x82\xac\xf0\x9f\x98\x80\"");
}

struct PrintableCase {
  std::string text;
  std::string shown;
};

class PrintableText : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableText, EscapesWhatQuotingEscapesButQuotesAndBackslashes) {
  EXPECT_EQ(Printable(GetParam().text), GetParam().shown);
}

// Some literals are split in two because a hex escape takes in every hex digit after it: unsplit,
// the 31 after \x9b and the fd after \xae would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableText,
    testing::Values(
        PrintableCase{"Rocky-9.3-x86_64-dvd", "Rocky-9.3-x86_64-dvd"},
        PrintableCase{"a \"b\" \\c", "a \"b\" \\c"}, PrintableCase{"\x1b[31mred", "\\x1b[31mred"},
        PrintableCase{"\x1b]0;title\a", "\\x1b]0;title\\a"},
        PrintableCase{"x\n2099/01/01 00:00:00 forged", "x\\n2099/01/01 00:00:00 forged"},
        PrintableCase{"\xc2\x9b"
                      "31m",
                      "\\u009b31m"},  // C1 CSI
        PrintableCase{"evil\xe2\x80\xae"
                      "fdp.exe",
                      "evil\\u202efdp.exe"},  // bidi override
        PrintableCase{"\xff\xfe", "\\xff\\xfe"},
        PrintableCase{"\xd0\x94\xd0\xb5\xd0\xb1\xd0\xb8\xd0\xb0\xd0\xbd \xe2\x82\xac",
                      "\xd0\x94\xd0\xb5\xd0\xb1\xd0\xb8\xd0\xb0\xd0\xbd \xe2\x82\xac"}));

// A text past the bound: `kept` of it shown, the rest counted.
struct LongTextCase {
  const char* label;
  std::string text;
  // Counted in bytes of the raw text, before any escaping.
  size_t kept;
};

// Each 'a' is one byte and is never escaped, so the lengths in the cases are exact.
std::string Filler(size_t bytes) { return std::string(bytes, 'a'); }

class LongText : public testing::TestWithParam<LongTextCase> {};

// The cut comes first and escaping after it, so the count in the mark is of raw bytes. With a
// three-byte character starting two bytes before the bound, the text is one byte over, yet the
// mark says 3 more bytes. QuoteValue puts the mark outside the closing quote.
TEST_P(LongText, IsCutBeforeTheBoundAndSaysHowMuchWasLeftOut) {
  const LongTextCase& test = GetParam();
  const std::string kept = test.text.substr(0, test.kept);
  const std::string mark = "...[" + std::to_string(test.text.size() - test.kept) + " more bytes]";
  EXPECT_EQ(Shortened(test.text), kept + mark);
  EXPECT_EQ(Printable(test.text), Printable(kept) + mark);
  EXPECT_EQ(QuoteValue(test.text), QuoteValue(kept) + mark);
  // Checks the case table itself: no case may expect more than the bound.
  EXPECT_LE(test.kept, kShownTextBytes);
}

// An invalid lead byte is the contrast to the characters left out whole: \xc3 followed by 'a'
// starts no character, so it is kept as the last byte within the bound and 2 bytes are left out.
INSTANTIATE_TEST_SUITE_P(
    Texts, LongText,
    testing::Values(LongTextCase{"OneByteOver", Filler(kShownTextBytes + 1), kShownTextBytes},
                    LongTextCase{"MegabytesOver", Filler(32 << 20), kShownTextBytes},
                    // A character that would pass the bound is left out whole.
                    LongTextCase{"TwoByteCharacterAcross", Filler(kShownTextBytes - 1) + "\xc3\xa9",
                                 kShownTextBytes - 1},
                    LongTextCase{"ThreeByteCharacterAcross",
                                 Filler(kShownTextBytes - 2) + "\xe2\x82\xac", kShownTextBytes - 2},
                    LongTextCase{"FourByteCharacterAcross",
                                 Filler(kShownTextBytes - 1) + "\xf0\x9f\x98\x80" + Filler(8),
                                 kShownTextBytes - 1},
                    LongTextCase{"CharacterEndingAtTheBound",
                                 Filler(kShownTextBytes - 3) + "\xe2\x82\xac" + Filler(1),
                                 kShownTextBytes},
                    // Bytes that begin no valid character are cut as bytes.
                    LongTextCase{"InvalidLeadAcross",
                                 Filler(kShownTextBytes - 1) + "\xc3" + Filler(2), kShownTextBytes},
                    LongTextCase{"DelOfALongName",
                                 "tails-amd64-5.0.img" + std::string(64 << 10, '\x7f'),
                                 kShownTextBytes}),
    [](const testing::TestParamInfo<LongTextCase>& info) { return info.param.label; });

// The bound is inclusive and measures the raw text: these kShownTextBytes bytes get no mark,
// though the escaped form is three characters longer.
TEST(LongText, UpToTheBoundIsShownWhole) {
  const std::string text = Filler(kShownTextBytes - 1) + "\x7f";
  EXPECT_EQ(Shortened(text), text);
  EXPECT_EQ(Printable(text), Filler(kShownTextBytes - 1) + "\\x7f");
  EXPECT_EQ(QuoteValue(text), "\"" + Filler(kShownTextBytes - 1) + "\\x7f\"");
}

TEST(LongText, EachTextOfAListIsCutOnItsOwn) {
  const std::string labels[] = {Filler(kShownTextBytes + 5), "x\ny"};
  // The second label is shown in full although the first alone passes the bound.
  EXPECT_EQ(PrintableList(labels), Filler(kShownTextBytes) + "...[5 more bytes], x\\ny");
}

}  // namespace
}  // namespace util
