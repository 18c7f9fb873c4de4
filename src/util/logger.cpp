/*
 * Stamps messages with the local time and writes them to standard error. The formatting functions
 * take the time as an argument; only Log, LogAll and Fatal read the clock, once per call.
 */
#include "util/logger.h"

#include <cstdio>
#include <cstdlib>

namespace util {
namespace {

std::tm Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void WriteStderr(std::string_view text) {
  // Written by length, since a string_view need not end in a null byte.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string LogPrefix(const std::tm& t) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024/01.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string FormatLine(const std::tm& local_time, std::string_view message) {
  std::string line = LogPrefix(local_time);
  line += message;
  line += '\n';
  return line;
}

std::string FormatFatal(const std::tm& local_time, const Error& error) {
  std::string text = FormatLine(local_time, error.message());
  if (error.trailer() == Trailer::kBlankLine) text += '\n';
  return text;
}

void Log(std::string_view message) { WriteStderr(FormatLine(Now(), message)); }

void ForEachLineBlock(const std::tm& local_time, std::span<const std::string> messages,
                      const std::function<void(const std::string& block)>& write) {
  // Enough lines for a write to cost little, few enough to hold at once.
  constexpr size_t kBlockSize = 64 * 1024;
  const std::string prefix = LogPrefix(local_time);
  std::string block;
  for (const std::string& message : messages) {
    block += prefix;
    block += message;
    block += '\n';
    // Tested only after a whole line is added, so a block may pass the limit by part of its last
    // line.
    if (block.size() >= kBlockSize) {
      write(block);
      block.clear();
    }
  }
  if (!block.empty()) write(block);
}

void LogAll(std::span<const std::string> messages) {
  ForEachLineBlock(Now(), messages, [](const std::string& block) { WriteStderr(block); });
}

void Fatal(const Error& error, std::string_view after) {
  WriteStderr(FormatFatal(Now(), error) + std::string(after));
  // Runs atexit handlers and static destructors, but not those of the callers' locals.
  std::exit(1);
}

}  // namespace util
