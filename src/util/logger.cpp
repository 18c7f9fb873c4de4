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

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string LogPrefix(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string FormatLogLine(const std::tm& local_time, std::string_view message) {
  std::string line = LogPrefix(local_time);
  line += message;
  if (message.empty() || message.back() != '\n') line += '\n';
  return line;
}

std::string FormatFatalLine(const std::tm& local_time, std::string_view message) {
  std::string line = LogPrefix(local_time);
  line += message;
  line += '\n';
  return line;
}

void Log(std::string_view message) { WriteStderr(FormatLogLine(Now(), message)); }

void Fatal(std::string_view message) {
  WriteStderr(FormatFatalLine(Now(), message));
  std::exit(1);
}

}  // namespace util
