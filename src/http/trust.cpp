/*
 * Turns on a handle's certificate and host-name checks, then applies root locations from the
 * environment; an empty value leaves the handle's CA setting alone.
 */
#include "http/trust.h"

#include <string>

namespace http {

void ApplyTrust(CURL* handle, const EnvLookup& env) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string file = env("SSL_CERT_FILE");
  if (!file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, file.c_str());
  const std::string dir = env("SSL_CERT_DIR");
  if (!dir.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, dir.c_str());
}

}  // namespace http
