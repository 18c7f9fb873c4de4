#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "http/environment.h"
#include "util/error.h"

namespace http {

inline constexpr int kMaxRequestsPerFetch = 10;  // the first request and nine redirects
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kHandshakeTimeout{10};
inline constexpr std::chrono::seconds kStallTimeout{60};

struct FetchOptions {
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value" lines, sent on every hop
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds handshake_timeout = kHandshakeTimeout;
  std::chrono::seconds stall_timeout = kStallTimeout;  // no data at all for this long
  EnvLookup env = ProcessEnv;
};

class Transfer;

// The body of an answer as it arrives, already decompressed. At most one
// delivery of libcurl (about 16 KiB) is held; the transfer waits meanwhile.
class BodyStream {
 public:
  explicit BodyStream(std::unique_ptr<Transfer> transfer);
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  // Up to `size` bytes; 0 at the end of the body.
  util::Result<size_t> Read(char* buffer, size_t size);

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Reads a body to its end.
util::Result<std::string> ReadAll(BodyStream& body);

struct Response {
  long status = 0;
  std::string status_text;  // "404 Not Found": the status line without its version
  std::unique_ptr<BodyStream> body;
};

// One GET, following redirects by hand so that every hop gets the same
// headers, the proxy for its own scheme and a Referer except from https to
// http. The error, `Get "ADDRESS": CAUSE`, is for a request that could not be
// sent or answered; any status is a response.
util::Result<Response> Fetch(const std::string& url, const FetchOptions& options);

}  // namespace http
