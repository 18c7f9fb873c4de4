/*
 * Pins which texts ParsePort and ParseBoolean accept and the exact error for those they reject.
 * Both take the text as it stands, with no trimming of spaces, and both quote the rejected text in
 * the message.
 */
#include "util/conversions.h"

#include <gtest/gtest.h>

#include <string>

#include "util/text_escape.h"

namespace util {
namespace {

struct PortCase {
  std::string text;
  // Wider than the uint16_t result, so that -1 can mark a rejection while 0 and 65535 stay
  // ordinary expected values.
  int port;             // -1 when the text is rejected
  std::string message;  // the error text when rejected
};

class PortConversion : public testing::TestWithParam<PortCase> {};

TEST_P(PortConversion, ConvertsOrExplains) {
  const PortCase& c = GetParam();
  Result<uint16_t> port = ParsePort(c.text);
  // Zero belongs to the accepted side, as 0 is a valid result.
  if (c.port >= 0) {
    ASSERT_TRUE(port.ok()) << port.error().message();
    EXPECT_EQ(port.value(), c.port);
  } else {
    ASSERT_FALSE(port.ok());
    EXPECT_EQ(port.error().message(), c.message);
  }
}

// Digits are read as decimal whatever zeros lead them, so 080 is 80 and a long run of zeros does
// not count as overflow. In 70000x the value passes 65535 at the fifth digit, before the x is
// reached; in 7x0000 the x comes second, while the value is still 7.
INSTANTIATE_TEST_SUITE_P(
    Table, PortConversion,
    testing::Values(
        PortCase{"9091", 9091, ""}, PortCase{"0", 0, ""}, PortCase{"65535", 65535, ""},
        PortCase{"080", 80, ""}, PortCase{"0000000000000009091", 9091, ""},
        PortCase{"", -1, "unsigned number: parsing \"\": invalid syntax"},
        PortCase{"65536", -1, "unsigned number: parsing \"65536\": value out of range"},
        PortCase{" 1", -1, "unsigned number: parsing \" 1\": invalid syntax"},
        PortCase{"+1", -1, "unsigned number: parsing \"+1\": invalid syntax"},
        PortCase{"-1", -1, "unsigned number: parsing \"-1\": invalid syntax"},
        PortCase{"1_000", -1, "unsigned number: parsing \"1_000\": invalid syntax"},
        PortCase{"0x10", -1, "unsigned number: parsing \"0x10\": invalid syntax"},
        // Whichever the scan meets first decides.
        PortCase{"70000x", -1, "unsigned number: parsing \"70000x\": value out of range"},
        PortCase{"7x0000", -1, "unsigned number: parsing \"7x0000\": invalid syntax"},
        PortCase{"99999999999999999999999", -1,
                 "unsigned number: parsing \"99999999999999999999999\": value out of range"}));

TEST(BooleanConversion, AcceptsExactlyTwelveWords) {
  for (const char* word : {"1", "t", "T", "TRUE", "true", "True"}) {
    Result<bool> value = ParseBoolean(word);
    ASSERT_TRUE(value.ok()) << word;
    EXPECT_TRUE(value.value()) << word;
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    Result<bool> value = ParseBoolean(word);
    ASSERT_TRUE(value.ok()) << word;
    EXPECT_FALSE(value.value()) << word;
  }
  // Near misses: mixed case such as tRUE, a space on either side, and numbers or words other tools
  // take for a boolean.
  for (const char* word : {"", "yes", "tRUE", " true", "true ", "2", "on"}) {
    Result<bool> value = ParseBoolean(word);
    ASSERT_FALSE(value.ok()) << word;
    EXPECT_EQ(value.error().message(),
              std::string("boolean: parsing ") + QuoteValue(word) + ": invalid syntax");
  }
}

}  // namespace
}  // namespace util
