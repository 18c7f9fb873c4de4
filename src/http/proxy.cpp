#include "http/proxy.h"

#include <algorithm>
#include <cctype>

#include "http/loopback.h"
#include "http/url.h"

namespace http {
namespace {

std::string UpperThenLower(const EnvLookup& env, const char* upper, const char* lower) {
  std::string value = env(upper);
  return value.empty() ? env(lower) : value;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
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

const std::string& ProxyEnvironment::ProxyForAddress(const std::string& url) const {
  static const std::string none;
  // libcurl reads the address with this same parser when it sends; an
  // address it cannot read is never sent, to a proxy or anywhere else.
  const Url parsed(url);
  if (!parsed.ok() || IsLoopbackHost(parsed.Host())) return none;
  return ProxyFor(Lower(parsed.Scheme()));
}

void ApplyProxy(CURL* handle, const ProxyEnvironment& proxies, const std::string& url,
                HeaderList& route) {
  // An empty CURLOPT_PROXY turns every environment proxy off; an empty
  // CURLOPT_NOPROXY means no exceptions.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxies.ProxyForAddress(url).c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, proxies.no_proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  HeaderList next;
  const Url parsed(url);
  const std::string target = parsed.ok() ? LoopbackTarget(parsed.Host()) : "";
  // "::TARGET:": whatever host and port the address names, connect to
  // TARGET at that port.
  if (!target.empty()) AppendHeader(next, ("::" + target + ":").c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, next.get());
  route = std::move(next);
}

}  // namespace http
