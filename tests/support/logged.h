#pragma once

// A piece of work run with standard error captured: its error and the log
// lines it wrote.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/log_lines.h"
#include "util/error.h"

namespace testsupport {

struct Outcome {
  std::string error;  // "" on success
  std::vector<std::string> lines;
};

// Runs `work` with standard error captured; the lines are the messages of the
// log lines, in the order they were written.
inline Outcome Logged(const std::function<util::Error()>& work) {
  testing::internal::CaptureStderr();
  util::Error error = work();
  const std::string captured = testing::internal::GetCapturedStderr();
  return {error ? error.message() : "", LogMessages(captured)};
}

}  // namespace testsupport
