/*
 * Puts the shared request settings on a libcurl handle before a transfer and turns a failed
 * transfer into a cause to show. Both halves use the same HandshakeBound, armed here and asked
 * afterwards whether it fired.
 */
#include "http/handle_setup.h"

#include "http/client_error.h"
#include "http/curl_cause.h"
#include "http/trust.h"

namespace http {
namespace {

long Seconds(std::chrono::seconds duration) { return static_cast<long>(duration.count()); }

}  // namespace

void ApplyHandleSetup(CURL* handle, const HandleSetup& setup, HandshakeBound& bound) {
  curl_easy_setopt(handle, CURLOPT_URL, setup.url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, setup.user_agent.c_str());
  // libcurl also unpacks the answer, so write callbacks receive decoded bytes.
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(setup.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, Seconds(kKeepAliveInterval));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, Seconds(kKeepAliveInterval));
  curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, Seconds(kMaxIdleTime));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  ApplyProxy(handle, setup.proxies, setup.url, setup.route);
  ApplyTrust(handle, setup.env);
  bound.Apply(handle);
  // A mark left by the handle's previous transfer would carry its old start time, and could abort
  // this one at its first progress call.
  bound.Reset();
}

std::string FailureCause(CURLcode code, const char* error_buffer, const HandshakeBound& bound,
                         const Secrets& secrets) {
  if (bound.fired()) return bound.Cause(code, error_buffer);
  return ShownCause(CurlCause(code, error_buffer), secrets);
}

}  // namespace http
