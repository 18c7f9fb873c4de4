#pragma once

#include <curl/curl.h>

#include <string>

namespace http {

// libcurl's description of a failed transfer: its error buffer when it says
// something, else the code's generic text. Raw: it may quote addresses with
// their passwords; see ShownCause.
std::string CurlCause(CURLcode code, const char* error_buffer);

}  // namespace http
