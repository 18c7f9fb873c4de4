#pragma once

#include <string>
#include <string_view>

namespace http {

// The text with its "%XX" escapes decoded; a "%" that starts no escape stays
// as written, as in an address's path or user part.
std::string PercentDecoded(std::string_view text);

}  // namespace http
