#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "http/fetch_options.h"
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
  std::chrono::milliseconds timeout{0};      // one whole exchange
  std::chrono::milliseconds add_timeout{0};  // one whole exchange of a torrent-add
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
// The daemon fetches the torrent file from its address before it answers a
// torrent-add, so a slow distribution server makes a slow torrent-add, not a
// failed daemon: it gets the time a page fetch has. The daemon gives up on a
// server that never answers by itself well before (after 240 s on 3.00,
// 120 s on 4.1.5, measured), so past this it is the daemon that keeps the
// run waiting, and the run goes on without this torrent.
inline constexpr std::chrono::milliseconds kDefaultAddTimeout = http::kFetchTimeLimit;
inline constexpr const char* kDefaultUserAgent = "isoferry-rpc-client/1.0";

}  // namespace transmission
