#pragma once

// The log lines a test captured from standard error.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The messages of the log lines in `captured`; every line must carry the
// "YYYY/MM/DD HH:MM:SS " prefix, and nothing may follow the last newline.
inline std::vector<std::string> LogMessages(const std::string& captured) {
  static const std::regex kLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
  std::vector<std::string> messages;
  std::istringstream in(captured);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kLine))
      messages.push_back(match[1]);
    else
      ADD_FAILURE() << "not a log line: \"" << line << "\"";
  }
  EXPECT_TRUE(captured.empty() || captured.back() == '\n') << captured;
  return messages;
}

}  // namespace testsupport
