#pragma once

// An error's text as the user reads it.

#include <ctime>
#include <string>

#include "util/error.h"
#include "util/logger.h"

namespace testsupport {

// What the fatal line of `error` shows after its prefix, up to its last
// newline: the text, and the newline of the empty line that follows when the
// error's trailer asks for one ("Error: 404 404 Not Found\n").
inline std::string ShownError(const util::Error& error) {
  const std::tm any_time{};
  std::string shown = util::FormatFatal(any_time, error);
  shown.erase(0, util::LogPrefix(any_time).size());
  shown.pop_back();
  return shown;
}

}  // namespace testsupport
