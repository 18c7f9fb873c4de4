#include "http/proxy.h"

namespace http {
namespace {

std::string UpperThenLower(const EnvLookup& env, const char* upper, const char* lower) {
  std::string value = env(upper);
  return value.empty() ? env(lower) : value;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::From(const EnvLookup& env) {
  return ProxyEnvironment{
      .http_proxy = UpperThenLower(env, "HTTP_PROXY", "http_proxy"),
      .https_proxy = UpperThenLower(env, "HTTPS_PROXY", "https_proxy"),
      .no_proxy = UpperThenLower(env, "NO_PROXY", "no_proxy"),
  };
}

const std::string& ProxyEnvironment::ProxyFor(std::string_view scheme) const {
  static const std::string none;
  if (scheme == "https") return https_proxy;
  if (scheme == "http") return http_proxy;
  return none;
}

void ApplyProxy(CURL* handle, const ProxyEnvironment& proxies, std::string_view scheme) {
  // An empty CURLOPT_PROXY turns every environment proxy off; an empty
  // CURLOPT_NOPROXY means no exceptions.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxies.ProxyFor(scheme).c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, proxies.no_proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

}  // namespace http
