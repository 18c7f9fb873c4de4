/*
 * A null or empty buffer falls back to the code's generic text.
 */
#include "http/curl_cause.h"

namespace http {

std::string CurlCause(CURLcode code, const char* error_buffer) {
  if (error_buffer != nullptr && error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

}  // namespace http
