// Which files of a Leap image folder opensuse's row takes: each image under
// its own name, never a copy of one of its builds nor the alias of the
// newest, which the folder lists beside it.

#include <gtest/gtest.h>

#include <variant>

#include "distros/catalog.h"
#include "support/case_name.h"

namespace distros {
namespace {

struct FileCase {
  const char* name;  // what the case shows
  const char* file;
  bool taken;
};

using testsupport::PrintTo;

class LeapImageFile : public testing::TestWithParam<FileCase> {};

TEST_P(LeapImageFile, IsTakenUnderItsOwnNameOnly) {
  const auto& links = std::get<IndexLinks>(FindDistro("opensuse")->source);
  ASSERT_TRUE(links.targets.has_value());
  ASSERT_NE(links.targets->takes, nullptr);
  EXPECT_EQ(links.targets->takes(GetParam().file), GetParam().taken) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LeapImageFile,
    testing::Values(
        FileCase{"Dvd", "openSUSE-Leap-15.6-DVD-x86_64-Media.iso", true},
        FileCase{"Net", "openSUSE-Leap-15.6-NET-s390x-Media.iso", true},
        FileCase{"FortyTwo", "openSUSE-Leap-42.3-DVD-x86_64.iso", true},
        FileCase{"Offline", "Leap-16.0-offline-installer-aarch64.install.iso", true},
        FileCase{"Online", "Leap-16.0-online-installer-ppc64le.install.iso", true},
        FileCase{"DvdBuild", "openSUSE-Leap-15.6-DVD-x86_64-Build710.3-Media.iso", false},
        FileCase{"OfflineBuild", "Leap-16.0-offline-installer-x86_64-Build178.27.install.iso",
                 false},
        FileCase{"DvdAlias", "openSUSE-Leap-15.6-DVD-x86_64-Current.iso", false},
        FileCase{"OfflineAlias", "Leap-16.0-offline-installer-x86_64-Current.install.iso", false},
        FileCase{"Beta", "Leap-16.1-offline-installer-x86_64-Beta.install.iso", false},
        FileCase{"OtherKind", "openSUSE-Leap-15.6-Rescue-CD-x86_64-Media.iso", false},
        FileCase{"Micro", "Leap-Micro-6.1-Default-SelfInstall-x86_64.install.iso", false},
        FileCase{"NoArch", "openSUSE-Leap-15.6-DVD--Media.iso", false},
        FileCase{"Checksum", "openSUSE-Leap-15.6-DVD-x86_64-Media.iso.sha256", false}),
    testsupport::CaseName());

}  // namespace
}  // namespace distros
