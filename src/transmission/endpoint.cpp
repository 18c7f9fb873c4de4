/*
 * Fills unset endpoint settings with defaults and joins the parts of the daemon's address into one
 * string.
 */
#include "transmission/endpoint.h"

namespace transmission {

Endpoint Endpoint::WithDefaults() const {
  Endpoint e = *this;
  if (e.port == 0) e.port = kDefaultPort;
  if (e.rpc_path.empty()) e.rpc_path = kDefaultRpcPath;
  if (e.timeout.count() == 0) e.timeout = kDefaultTimeout;
  if (e.add_timeout.count() == 0) e.add_timeout = kDefaultAddTimeout;
  if (e.user_agent.empty()) e.user_agent = kDefaultUserAgent;
  if (e.max_answer_size == 0) e.max_answer_size = http::kMaxBodySize;
  return e;
}

// Meant for an endpoint with its defaults filled in: port 0 would be written as ":0", and rpc_path
// brings its own leading slash.
std::string Endpoint::Composed() const {
  return std::string(https ? "https" : "http") + "://" + host + ":" + std::to_string(port) +
         rpc_path;
}

}  // namespace transmission
