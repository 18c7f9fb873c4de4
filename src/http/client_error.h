#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace http {

// The address with any password in its user part replaced by "***", so that
// an address can be shown in a message.
std::string RedactPassword(std::string_view address);

// libcurl's description of a failed transfer: its error buffer when it says
// something, else the code's generic text.
std::string CurlCause(CURLcode code, const char* error_buffer);

// `METHOD "ADDRESS": CAUSE`, the HTTP client's error text, with the address
// redacted.
std::string ClientErrorText(std::string_view method, std::string_view address,
                            std::string_view cause);

}  // namespace http
