#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "http/environment.h"
#include "http/handshake_bound.h"
#include "http/limits.h"
#include "http/proxy.h"
#include "http/redaction.h"

namespace http {

// What every request of this program sets on its handle, the page fetch's
// GETs and the daemon's POSTs alike: the address, the user agent, gzip, the
// connect and handshake bounds, TCP keep-alive and the idle limit of a kept
// connection, the proxy for this address (none for loopback) and the trust
// roots of the environment.
struct HandleSetup {
  const std::string& url;
  const std::string& user_agent;
  std::chrono::milliseconds connect_timeout;
  const ProxyEnvironment& proxies;
  const EnvLookup& env;
  HeaderList& route;  // where a loopback address connects, kept for the transfer
};

// Applies the setup and arms the handshake bound for the next transfer.
void ApplyHandleSetup(CURL* handle, const HandleSetup& setup, HandshakeBound& bound);

// A failed transfer's cause, fit to show: the handshake bound's when it
// stopped the transfer, else libcurl's words with the secrets hidden.
std::string FailureCause(CURLcode code, const char* error_buffer, const HandshakeBound& bound,
                         const Secrets& secrets);

}  // namespace http
