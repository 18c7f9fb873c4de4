#pragma once

#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace util {

// "YYYY/MM/DD HH:MM:SS " for a local time.
std::string LogPrefix(const std::tm& local_time);

// A log line: the prefix, the message and one newline.
std::string FormatLine(const std::tm& local_time, std::string_view message);

// The fatal line of an error, and the empty line after it when its trailer
// asks for one.
std::string FormatFatal(const std::tm& local_time, const Error& error);

// Writes a progress line to standard error.
void Log(std::string_view message);

// The progress lines of `messages`, in their order, stamped with one time,
// handed to `write` in blocks of whole lines, each one write: 64 KiB or
// more each but the last (a removal of ten thousand torrents wrote them one
// a line, ten thousand writes). Each block goes as soon as it is full, so
// only one is held beside the messages.
void ForEachLineBlock(const std::tm& local_time, std::span<const std::string> messages,
                      const std::function<void(const std::string& block)>& write);

// Writes a progress line for each message to standard error, in the blocks
// of ForEachLineBlock.
void LogAll(std::span<const std::string> messages);

// Writes the error's fatal line to standard error, then `after` (text that
// helps with it, or nothing), and ends the process with status 1.
[[noreturn]] void Fatal(const Error& error, std::string_view after = {});

}  // namespace util
