/*
 * Pins which characters are escaped when outside text is shown. QuoteValue adds the surrounding
 * quotes and escapes quotes and backslashes; Printable leaves those alone but escapes the same
 * unprintable characters.
 */
#include "util/text_escape.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(QuoteValue, EscapesQuotesBackslashesAndUnprintables) {
  EXPECT_EQ(QuoteValue(""), "\"\"");
  EXPECT_EQ(QuoteValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(QuoteValue("\t\n\r\a\b\f\v"), "\"\\t\\n\\r\\a\\b\\f\\v\"");
  EXPECT_EQ(QuoteValue(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
  // The length is given because a string built from the bare literal would end at the zero byte
  // and be empty.
  EXPECT_EQ(QuoteValue(std::string("\0", 1)), "\"\\x00\"");
  EXPECT_EQ(QuoteValue("caf\xc3\xa9"), "\"caf\xc3\xa9\"");       // printable UTF-8 kept
  EXPECT_EQ(QuoteValue("\xff"), "\"\\xff\"");                    // invalid byte
  EXPECT_EQ(QuoteValue("\xc2\x85"), "\"\\u0085\"");              // C1 control
  EXPECT_EQ(QuoteValue("\xc2\xa0"), "\"\\u00a0\"");              // no-break space
  EXPECT_EQ(QuoteValue("\xe2\x80\x8b"), "\"\\u200b\"");          // zero-width space
  EXPECT_EQ(QuoteValue("\xef\xbb\xbf"), "\"\\ufeff\"");          // byte-order mark
  // Code points above U+FFFF take the long form with eight digits, and smaller ones take four. A
  // byte that is not valid UTF-8 has no code point and is shown as \x with two digits.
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

// Some literals are split because a hex escape takes in every hex digit after it: the 31 after
// \x9b and the f after \xae would otherwise join the escape. Escaping the newline keeps a name
// from starting a line of its own, and the last row shows that printable non-ASCII letters pass
// through unchanged.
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

}  // namespace
}  // namespace util
