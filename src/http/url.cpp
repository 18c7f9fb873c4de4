/*
 * Wraps libcurl's URL parser so that a text is parsed once, then read, resolved against or
 * stripped in place. The constructor and Resolve store a failure through Fail, and from then on
 * the non-empty reason turns later calls into no-ops, empty parts or an error.
 */
#include "http/url.h"

#include <curl/curl.h>

#include <cstring>

#include "http/curl_handles.h"

namespace http {
namespace {

// A bracketed IPv6 host keeps its zone ("%eth0") apart; any other '%' left
// after the parser's decoding is an escape it could not decode.
bool HoldsUndecodedEscape(const std::string& host) {
  return !host.empty() && host[0] != '[' && host.find('%') != std::string::npos;
}

}  // namespace

void Url::Deleter::operator()(Curl_URL* url) const { curl_url_cleanup(url); }

Url::Url(const std::string& text, HostEscapes escapes) {
  EnsureCurlInitialised();
  parsed_.reset(curl_url());
  // A handle that could not be made is reported as out of memory, so curl_url_set is never given a
  // null one here.
  const CURLUcode rc =
      parsed_ ? curl_url_set(parsed_.get(), CURLUPART_URL, text.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
  if (rc != CURLUE_OK)
    Fail(rc);
  else if (escapes == HostEscapes::kMustDecode && HoldsUndecodedEscape(Host()))
    Fail(CURLUE_BAD_HOSTNAME);
}

Url::~Url() = default;
Url::Url(Url&&) noexcept = default;
Url& Url::operator=(Url&&) noexcept = default;

// The code travels as an int because the header leaves libcurl's types out.
void Url::Fail(int code) {
  const auto rc = static_cast<CURLUcode>(code);
  reason_ = curl_url_strerror(rc);
  lacks_host_ = rc == CURLUE_NO_HOST;
}

std::string Url::Part(int part) const {
  if (!ok()) return "";
  char* raw = nullptr;
  if (curl_url_get(parsed_.get(), static_cast<CURLUPart>(part), &raw, 0) != CURLUE_OK) return "";
  const CurlString text(raw);
  return text ? std::string(text.get()) : std::string();
}

std::string Url::Scheme() const { return Part(CURLUPART_SCHEME); }
std::string Url::Host() const { return Part(CURLUPART_HOST); }

util::Result<std::string> Url::Text() const {
  if (!ok()) return util::Error::Of(reason_);
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(parsed_.get(), CURLUPART_URL, &raw, 0);
  const CurlString text(raw);
  if (rc != CURLUE_OK) return util::Error::Of(curl_url_strerror(rc));
  return std::string(text.get());
}

void Url::Resolve(const std::string& reference) {
  if (!ok()) return;
  // Setting an address on a parsed one reads it against it.
  const CURLUcode rc = curl_url_set(parsed_.get(), CURLUPART_URL, reference.c_str(), 0);
  if (rc != CURLUE_OK) Fail(rc);
}

void Url::DropCredentialsAndFragment() {
  if (!ok()) return;
  // A null value clears a part; the host, path and query stay.
  curl_url_set(parsed_.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed_.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed_.get(), CURLUPART_FRAGMENT, nullptr, 0);
}

// With a base path of /x/y, the location ../z gives /z. When the base does not parse, Resolve
// returns at once and Text gives the base's reason.
util::Result<std::string> ResolveLocation(const std::string& base, const std::string& location) {
  Url url(base);
  url.Resolve(location);
  return url.Text();
}

}  // namespace http
