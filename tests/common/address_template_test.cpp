#include "common/address_template.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(FillTemplate, PutsArgumentsVerbatimInOrder) {
  EXPECT_EQ(
      FillTemplate("%s/%s/isos/aarch64/AlmaLinux-%s-aarch64.torrent", {"https://h/", "9.3", "9.3"}),
      "https://h//9.3/isos/aarch64/AlmaLinux-9.3-aarch64.torrent");
  EXPECT_EQ(FillTemplate("%s_%s.torrent", {"https://h/devuan", ""}), "https://h/devuan_.torrent");
  // An argument's own "%s" is not expanded again.
  EXPECT_EQ(FillTemplate("%s/%s", {"a%s", "b"}), "a%s/b");
}

}  // namespace
}  // namespace common
