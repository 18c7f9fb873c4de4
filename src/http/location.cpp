#include "http/location.h"

#include "http/curl_handles.h"

namespace http {

util::Result<std::string> ResolveLocation(const std::string& base, const std::string& location) {
  EnsureCurlInitialised();
  UrlHandle url(curl_url());
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0);
  // Setting a relative address on a parsed one resolves it against it.
  if (rc == CURLUE_OK) rc = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0);
  char* text = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(url.get(), CURLUPART_URL, &text, 0);
  if (rc != CURLUE_OK) return util::Error::Of(curl_url_strerror(rc));
  std::string target(text);
  curl_free(text);
  return target;
}

}  // namespace http
