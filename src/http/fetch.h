#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "http/fetch_options.h"
#include "util/error.h"

namespace http {

inline constexpr int kMaxRequestsPerFetch = 10;  // the first request and nine redirects

class Transfer;

// The body of an answer as it arrives, already decompressed. At most one
// delivery of libcurl (about 16 KiB) is held; the transfer waits meanwhile.
// Reading ends with an error once the fetch's time limit has passed.
class BodyStream {
 public:
  BodyStream(std::unique_ptr<Transfer> transfer, std::string address, size_t max_size);
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  // Up to `size` bytes; 0 at the end of the body.
  util::Result<size_t> Read(char* buffer, size_t size);

  // The address the body came from, after any redirects.
  const std::string& address() const { return address_; }
  // The most that ReadAll takes of it.
  size_t max_size() const { return max_size_; }
  // Whether reading ended because the fetch's time limit or its shared
  // deadline passed; Read then gives that cause alone.
  bool TimedOut() const;

 private:
  std::unique_ptr<Transfer> transfer_;
  std::string address_;
  size_t max_size_;
};

// Reads a body to its end; a body larger than its max_size() is an error that
// names the address and the bound, and none of it is returned.
util::Result<std::string> ReadAll(BodyStream& body);

struct Response {
  long status = 0;
  std::string status_text;  // "404 Not Found": the status line without its version
  std::unique_ptr<BodyStream> body;
};

// One GET, following redirects by hand so that every hop gets the same
// headers, a Referer and the proxy for its own address (none for loopback); a
// redirect from https to http is refused. The error, `Get "ADDRESS": CAUSE`,
// is for a request that could not be sent or answered; any status is a
// response.
util::Result<Response> Fetch(const std::string& url, const FetchOptions& options);

}  // namespace http
