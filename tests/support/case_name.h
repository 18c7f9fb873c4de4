#pragma once

// Names for the rows of a parameterised suite's case table.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

// Names each case after its row's `name` member ("Announced"), so that a
// failing case reads by that name rather than by its bytes.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// Prints a case by its `name` in failure messages. gtest finds it through the
// case's own namespace, so a test file brings it in with
// `using testsupport::PrintTo;` beside its case tables.
template <typename Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace testsupport
