#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "http/environment.h"
#include "http/limits.h"

namespace http {

// A page server that accepts and then sends nothing fails the fetch after a
// minute without data.
inline constexpr std::chrono::seconds kStallTimeout{60};
// A page fetch over a slow link takes seconds, a minute at worst; five minutes
// ends a server that trickles bytes just fast enough to pass the stall bound,
// which a one-shot timer unit would otherwise wait on for ever.
inline constexpr std::chrono::minutes kFetchTimeLimit{5};

// A bound that several fetches share: each ends by `end` at the latest, and
// one that it ends fails with `cause` instead of its own time limit's words.
struct SharedDeadline {
  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();
  std::string cause;
};

// How one page fetch goes: what it sends on every hop and its bounds.
struct FetchOptions {
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value" lines, sent on every hop
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds handshake_timeout = kHandshakeTimeout;
  std::chrono::seconds stall_timeout = kStallTimeout;      // no data at all for this long
  size_t max_body_size = kMaxBodySize;                     // decoded, for a body read whole
  std::chrono::milliseconds time_limit = kFetchTimeLimit;  // every hop and the whole body
  SharedDeadline shared_deadline = {};                     // with the fetches before and after
  EnvLookup env = ProcessEnv;
};

}  // namespace http
