// How the releases of a distribution compare, and which lie within a line.

#include <gtest/gtest.h>

#include <compare>

#include "distros/catalog.h"
#include "readers/release_shape.h"
#include "support/case_name.h"

namespace distros {
namespace {

struct OrderCase {
  const char* name;
  const char* word;
  const char* older;
  const char* newer;
};

using testsupport::PrintTo;

class ReleaseOrdering : public testing::TestWithParam<OrderCase> {};

TEST_P(ReleaseOrdering, PutsTheNewerAfterTheOlder) {
  const Distro* distro = FindDistro(GetParam().word);
  ASSERT_NE(distro, nullptr);
  EXPECT_EQ(distro->CompareReleases(GetParam().older, GetParam().newer),
            std::strong_ordering::less);
  EXPECT_EQ(distro->CompareReleases(GetParam().newer, GetParam().older),
            std::strong_ordering::greater);
  EXPECT_EQ(distro->CompareReleases(GetParam().newer, GetParam().newer),
            std::strong_ordering::equal);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReleaseOrdering,
    testing::Values(OrderCase{"MinorAsNumber", "rocky", "9.9", "9.10"},
                    OrderCase{"MajorAsNumber", "rocky", "9.4", "10.0"},
                    OrderCase{"OneDigitAgainstTwo", "fedora", "9", "10"},
                    OrderCase{"HundredAgainstForty", "fedora", "40", "140"},
                    OrderCase{"ThirdPart", "debian", "12.5.0", "12.10.0"},
                    OrderCase{"LongerAfterShorter", "netbsd", "9.3", "9.3.1"},
                    OrderCase{"LeadingZero", "nixos", "24.05", "24.11"},
                    // A respin of a point release comes after it and before
                    // the next point release and series.
                    OrderCase{"UbuntuRespinAfterItsPoint", "ubuntu", "24.04.5", "24.04.5.1"},
                    OrderCase{"UbuntuRespinBeforeNextPoint", "ubuntu", "24.04.5.1", "24.04.6"},
                    OrderCase{"UbuntuRespinBeforeNextSeries", "ubuntu", "24.04.5.1", "24.10"},
                    // A respin comes after its release, before the next.
                    OrderCase{"RespinAfterItsRelease", "kali", "2025.1", "2025.1c"},
                    OrderCase{"RespinBeforeTheNext", "kali", "2025.1c", "2025.2"},
                    OrderCase{"RespinBeforeTen", "kali", "2025.1c", "2025.10"},
                    OrderCase{"RespinsByLetter", "kali", "2025.1b", "2025.1c"},
                    OrderCase{"PastAnyMachineNumber", "rocky", "99999999999999999999.1",
                              "100000000000000000000.0"},
                    OrderCase{"CodenamesAlphabetical", "devuan", "chimaera", "daedalus"},
                    OrderCase{"CodenamesNotByLength", "devuan", "beowulf", "excalibur"},
                    // Leap went from 42.3 to 15.0.
                    OrderCase{"LeapFortyTwoBeforeFifteen", "opensuse", "42.3", "15.0"},
                    OrderCase{"LeapFortyTwoBeforeSixteen", "opensuse", "42.1", "16.0"},
                    OrderCase{"LeapWithinFortyTwo", "opensuse", "42.2", "42.3"},
                    OrderCase{"LeapFifteenBeforeSixteen", "opensuse", "15.6", "16.0"},
                    OrderCase{"OnlyLeapsFortyTwoComesFirst", "rocky", "10.1", "42.3"}),
    testsupport::CaseName());

TEST(ReleaseOrdering, ZeroPaddedPartsAreTheSameNumber) {
  EXPECT_EQ(FindDistro("nixos")->CompareReleases("24.05", "24.5"), std::strong_ordering::equal);
}

struct LineCase {
  const char* name;
  const char* release;
  const char* line;
  bool within;
};

class ReleaseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReleaseLine, HoldsReleasesThatStartWithItsWholeParts) {
  EXPECT_EQ(readers::ReleaseWithinLine(GetParam().release, GetParam().line), GetParam().within)
      << GetParam().release << " in line " << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, ReleaseLine,
                         testing::Values(LineCase{"MajorHoldsItsMinor", "9.5", "9", true},
                                         LineCase{"MajorNotAnotherMajorEndingInIt", "19.1", "9",
                                                  false},
                                         LineCase{"MajorNotALongerMajor", "90.1", "9", false},
                                         LineCase{"ReleaseIsItsOwnLine", "9.5", "9.5", true},
                                         LineCase{"MinorLineNotAnotherMinor", "9.50", "9.5", false},
                                         LineCase{"LongerLineThanRelease", "9", "9.5", false},
                                         LineCase{"NoLineHoldsAll", "19.1", "", true},
                                         LineCase{"OtherMajor", "8.10", "9", false}),
                         testsupport::CaseName());

}  // namespace
}  // namespace distros
