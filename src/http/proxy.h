#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "http/curl_handles.h"
#include "http/environment.h"

namespace http {

// The proxy settings of the environment. Upper-case names win; each falls back
// to its lower-case form when unset or empty. There is no catch-all proxy.
struct ProxyEnvironment {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;

  static ProxyEnvironment From(const EnvLookup& env);

  // The proxy for an address of this scheme, empty for none.
  const std::string& ProxyFor(std::string_view scheme) const;
  // The proxy for this address: none for a loopback host, whatever the
  // environment says, else the one for its scheme.
  const std::string& ProxyForAddress(const std::string& url) const;
};

// Sets the handle's proxy for one request to this address, so that libcurl's
// own environment lookup (which differs) never applies. An address on this
// machine goes direct, to where its host connects without a lookup (a name
// such as "127.0.0.1." would otherwise go to the resolver); `route` keeps
// that entry for libcurl while the request runs.
void ApplyProxy(CURL* handle, const ProxyEnvironment& proxies, const std::string& url,
                HeaderList& route);

}  // namespace http
