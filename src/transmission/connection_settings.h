#pragma once

#include <chrono>
#include <cstddef>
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
  size_t max_answer_size = 0;  // decoded

  ConnectionSettings WithDefaults() const;
};

inline constexpr uint16_t kDefaultPort = 9091;
inline constexpr const char* kDefaultRpcPath = "/transmission/rpc";
inline constexpr std::chrono::seconds kDefaultTimeout{30};
inline constexpr const char* kDefaultUserAgent = "isoferry-rpc-client/1.0";
// The largest answer is torrent-get's list: about a hundred bytes a torrent,
// a few MiB for tens of thousands of torrents. 32 MiB is many times that, and
// keeps a hostile answer (a small gzip body can unpack to gigabytes) from
// taking the machine's memory.
inline constexpr size_t kDefaultMaxAnswerSize = 32 * 1024 * 1024;

}  // namespace transmission
