#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace http {

// A size bound in words: "32 MiB", "64 KiB" or "1000 bytes".
std::string SizeText(size_t bytes);

// A time bound in words: "5 minutes", "1 second", "1500 ms".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace http
