#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace transmission {

// How the client reaches the daemon. Empty or zero members take the defaults.
struct ConnectionSettings {
  bool https = false;
  uint16_t port = 0;
  std::string rpc_path;
  std::chrono::milliseconds timeout{0};  // one whole exchange
  std::string user_agent;

  ConnectionSettings WithDefaults() const;
};

inline constexpr uint16_t kDefaultPort = 9091;
inline constexpr const char* kDefaultRpcPath = "/transmission/rpc";
inline constexpr std::chrono::seconds kDefaultTimeout{30};
inline constexpr const char* kDefaultUserAgent = "isoferry-rpc-client/1.0";

}  // namespace transmission
