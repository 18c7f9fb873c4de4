/*
 * Times a TLS handshake with two libcurl callbacks sharing this object: one stores the start, the
 * other aborts past the limit, and Cause then names the timeout.
 */
#include "http/handshake_bound.h"

#include "http/curl_cause.h"

namespace http {

void HandshakeBound::Apply(CURL* handle) {
  handle_ = handle;
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, OnTlsContext);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
  // libcurl calls the progress function only when this is zero.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
}

std::string HandshakeBound::Cause(CURLcode code, const char* error_buffer) const {
  if (code == CURLE_ABORTED_BY_CALLBACK && fired_) return "TLS handshake timeout";
  return CurlCause(code, error_buffer);
}

void HandshakeBound::Reset() {
  marked_ = false;
  fired_ = false;
}

CURLcode HandshakeBound::OnTlsContext(CURL*, void*, void* self) {
  auto* bound = static_cast<HandshakeBound*>(self);
  bound->marked_ = true;
  bound->started_ = std::chrono::steady_clock::now();
  return CURLE_OK;
}

int HandshakeBound::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* bound = static_cast<HandshakeBound*>(self);
  if (!bound->marked_) return 0;
  curl_off_t handshake_done = 0;
  // Stays zero until the handshake completes; the mark is then dropped, so time spent on the body
  // does not count.
  curl_easy_getinfo(bound->handle_, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
  if (handshake_done != 0) {
    bound->marked_ = false;
    return 0;
  }
  // With a 10 s limit, a call at 9.9 s continues and one at 10 s aborts.
  if (std::chrono::steady_clock::now() - bound->started_ < bound->limit_) return 0;
  bound->fired_ = true;
  return 1;
}

}  // namespace http
