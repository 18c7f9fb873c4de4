#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace http {

// Bounds each new TLS handshake of a handle, which libcurl cannot bound apart
// from the connect time: the time is marked when a new TLS connection starts
// (libcurl prepares its TLS context then, and not for a reused connection),
// and the progress callback aborts the transfer once the handshake has run
// longer than the limit without finishing.
class HandshakeBound {
 public:
  explicit HandshakeBound(std::chrono::milliseconds limit) : limit_(limit) {}
  HandshakeBound(const HandshakeBound&) = delete;
  HandshakeBound& operator=(const HandshakeBound&) = delete;

  // Installs the callbacks; the bound must outlive the handle's transfers.
  void Apply(CURL* handle);
  // Forgets the previous transfer's mark; call before each transfer.
  void Reset();
  // Whether the last abort was this bound's.
  bool fired() const { return fired_; }
  // The cause of a failed transfer: libcurl's, unless this bound stopped it.
  std::string Cause(CURLcode code, const char* error_buffer) const;

 private:
  static CURLcode OnTlsContext(CURL* handle, void* ssl_context, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  std::chrono::milliseconds limit_;
  CURL* handle_ = nullptr;
  bool marked_ = false;
  bool fired_ = false;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace http
