#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "http/limits.h"
#include "transmission/dialect.h"

namespace transmission {

// The daemon and how the client reaches it. Empty or zero members from
// `port` on take the defaults.
struct Endpoint {
  std::string host;  // as given: it may hold "user:password@" of its own
  std::string user;
  std::string password;
  bool https = false;
  uint16_t port = 0;
  std::string rpc_path;
  std::chrono::milliseconds timeout{0};  // one whole exchange
  std::string user_agent;
  size_t max_answer_size = 0;  // decoded
  // The protocol spoken from the first request on; none: legacy until the
  // daemon's first answer, a session-id refusal, offers JSON-RPC.
  std::optional<Dialect> dialect;

  Endpoint WithDefaults() const;
  // "SCHEME://HOST:PORT/PATH" as composed, before any parser reads it.
  std::string Composed() const;
};

inline constexpr uint16_t kDefaultPort = 9091;
inline constexpr const char* kDefaultRpcPath = "/transmission/rpc";
inline constexpr std::chrono::seconds kDefaultTimeout{30};
inline constexpr const char* kDefaultUserAgent = "isoferry-rpc-client/1.0";

}  // namespace transmission
