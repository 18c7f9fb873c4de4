// Which answers count as a torrent file: one bencoded dictionary holding
// "info", read whole and strictly, with nothing after it.

#include "readers/torrent_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace readers {
namespace {

using testsupport::PrintTo;

struct TorrentCase {
  std::string name;
  std::string bytes;
  bool torrent;
};

class TorrentFile : public testing::TestWithParam<TorrentCase> {};

TEST_P(TorrentFile, IsOneDictionaryHoldingInfo) {
  EXPECT_EQ(IsTorrentFile(GetParam().bytes), GetParam().torrent);
}

const std::string kInfo = "4:infod6:lengthi40000e4:name5:a.iso12:piece lengthi16384e6:pieces0:e";

INSTANTIATE_TEST_SUITE_P(
    Table, TorrentFile,
    testing::Values(
        TorrentCase{"Single", "d" + kInfo + "e", true},
        TorrentCase{"WithAnnounceAndList",
                    "d8:announce20:http://127.0.0.1/ann13:announce-listll3:abcee" + kInfo +
                        "8:url-listl0:ee",
                    true},
        // Keys are not required in order, nor is "info" a dictionary.
        TorrentCase{"InfoLast", "d1:zi-5e4:infoi0ee", true},
        TorrentCase{"BinaryString", std::string("d4:info3:\0\xff\x01", 12) + "e", true},
        TorrentCase{"InfoOnlyNested", "d3:subd4:infoi1eee", false},
        TorrentCase{"InfoAsValue", "d3:key4:infoe", false},
        TorrentCase{"NoInfo", "d4:name1:ae", false}, TorrentCase{"Empty", "", false},
        TorrentCase{"EmptyDictionary", "de", false}, TorrentCase{"List", "l" + kInfo + "e", false},
        TorrentCase{"Html", "<!DOCTYPE html><html><body>Not Found</body></html>", false},
        TorrentCase{"Unclosed", "d" + kInfo, false},
        TorrentCase{"Trailing", "d" + kInfo + "e\n", false},
        TorrentCase{"TwoValues", "d" + kInfo + "ede", false},
        TorrentCase{"StringPastEnd", "d4:info99:abce", false},
        TorrentCase{"HugeLength", "d4:info99999999999999999999999:ae", false},
        TorrentCase{"LeadingZeroLength", "d04:infoi1ee", false},
        TorrentCase{"KeyNotAString", "di1e4:infoe", false},
        TorrentCase{"KeyWithoutValue", "d4:infoe", false},
        TorrentCase{"IntegerWithoutDigits", "d4:infoiee", false},
        TorrentCase{"NegativeZero", "d4:infoi-0ee", false},
        TorrentCase{"LeadingZero", "d4:infoi01ee", false},
        TorrentCase{"IntegerUnclosed", "d4:infoi12", false},
        TorrentCase{"BadByte", "d4:infoxe", false},
        // Deep nesting is read without recursion.
        TorrentCase{"DeepList",
                    "d4:info" + std::string(100000, 'l') + std::string(100000, 'e') + "e", true},
        TorrentCase{"DeepUnclosed", "d4:info" + std::string(100000, 'l'), false}),
    testsupport::CaseName());

}  // namespace
}  // namespace readers
