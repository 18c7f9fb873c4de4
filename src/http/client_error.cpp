#include "http/client_error.h"

namespace http {

std::string RedactPassword(std::string_view address) {
  const size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const size_t authority = scheme_end + 3;
  const size_t authority_end = address.find_first_of("/?#", authority);
  const std::string_view host_part =
      address.substr(authority, authority_end == std::string_view::npos
                                    ? std::string_view::npos
                                    : authority_end - authority);
  const size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const size_t colon = host_part.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(address);
  std::string redacted(address.substr(0, authority + colon + 1));
  redacted += "***";
  redacted += address.substr(authority + at);
  return redacted;
}

std::string CurlCause(CURLcode code, const char* error_buffer) {
  if (error_buffer != nullptr && error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

std::string ClientErrorText(std::string_view method, std::string_view address,
                            std::string_view cause) {
  std::string text(method);
  text += " \"";
  text += RedactPassword(address);
  text += "\": ";
  text += cause;
  return text;
}

}  // namespace http
