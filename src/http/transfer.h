#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "http/curl_handles.h"
#include "http/fetch_options.h"
#include "http/handshake_bound.h"
#include "http/proxy.h"
#include "http/redaction.h"
#include "util/error.h"

namespace http {

// The lower-case scheme of an address.
std::string SchemeOf(const std::string& url);

// One GET in flight on the run's shared connection pool, holding at most one
// delivery of its body: while that is unread, the transfer waits (libcurl's
// pause), so a large or compressed body never arrives in one piece. The
// fetch's time limit runs from the transfer's creation over every hop and the
// body; past it, or past a shared deadline that comes first, the transfer ends
// with that bound's error.
class Transfer {
 public:
  explicit Transfer(const FetchOptions& options);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool usable() const;

  // Sends one request; the handle and its connection serve every hop.
  void Start(const std::string& url, const std::string& referer, const FetchOptions& options,
             const ProxyEnvironment& proxies);
  // Runs the transfer until the answer's final header block is in.
  void AwaitHeaders();
  // Reads and drops the rest of a small body, so the connection can serve
  // again; a larger one costs the connection instead.
  void Drain();
  // Up to `size` bytes of the body; 0 at its end.
  util::Result<size_t> Read(char* out, size_t size);

  // Whether the request failed before any answer arrived.
  bool failed() const { return done_ && result_ != CURLE_OK && !headers_done_; }
  // Whether the fetch's time limit, or the shared deadline, ended it.
  bool expired() const { return expired_; }
  // The failure's cause, fit to show: libcurl's words with passwords hidden,
  // unless a bound of this program ended the transfer.
  std::string Cause() const;
  long Status() const;
  // The status line without its version; over HTTP/2 the code and its phrase.
  std::string StatusText() const;
  // The absolute target of a redirect answer (one of the five redirect codes
  // with a Location field), from the answer's own header block; empty when
  // there is none. The error names a target that cannot be read.
  util::Result<std::string> RedirectTarget() const;

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  void Resume();
  template <typename Ready>
  void PumpUntil(Ready ready);
  void Detach();
  bool Expired();

  EasyHandle easy_;
  HeaderList headers_;
  HeaderList route_;
  HandshakeBound bound_;
  std::string buffer_;
  size_t read_at_ = 0;
  bool attached_ = false;
  bool paused_ = false;
  bool done_ = false;
  bool headers_done_ = false;
  bool discard_ = false;
  bool expired_ = false;
  size_t drained_ = 0;
  CURLcode result_ = CURLE_OK;
  std::string status_line_;
  std::string location_;  // the first Location field of the last header block
  std::string address_;   // of the request in flight
  Secrets secrets_;
  std::chrono::milliseconds time_limit_;
  std::chrono::steady_clock::time_point deadline_;
  std::string shared_cause_;  // the shared deadline's, when it comes before the time limit
  char error_buffer_[CURL_ERROR_SIZE] = "";
};

}  // namespace http
