/*
 * An unset variable gives null, which a std::string cannot be built from.
 */
#include "http/environment.h"

#include <cstdlib>

namespace http {

std::string ProcessEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace http
