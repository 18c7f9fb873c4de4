#pragma once

#include <string_view>

namespace http {

// The standard reason phrase of a status code; empty for a code without one.
std::string_view ReasonPhrase(long code);

}  // namespace http
