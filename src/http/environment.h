#pragma once

#include <functional>
#include <string>

namespace http {

// Reads one environment variable; unset reads as empty. Tests pass their own.
using EnvLookup = std::function<std::string(const char* name)>;

std::string ProcessEnv(const char* name);

}  // namespace http
