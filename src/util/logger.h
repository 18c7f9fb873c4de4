#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace util {

// "YYYY/MM/DD HH:MM:SS " for a local time.
std::string LogPrefix(const std::tm& local_time);

// A progress line: the prefix, the message, and a newline unless the message
// already ends with one.
std::string FormatLogLine(const std::tm& local_time, std::string_view message);

// The fatal line: the prefix, the message and always one more newline.
std::string FormatFatalLine(const std::tm& local_time, std::string_view message);

// Writes a progress line to standard error.
void Log(std::string_view message);

// Writes the fatal line to standard error and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace util
