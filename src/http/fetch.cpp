#include "http/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "http/client_error.h"
#include "http/curl_handles.h"
#include "http/handshake_bound.h"
#include "http/proxy.h"
#include "http/reason_phrase.h"
#include "http/trust.h"

namespace http {
namespace {

constexpr int kPollMilliseconds = 1000;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The run's connection pool: every fetch's handle joins this one multi handle,
// so connections to a host are reused from fetch to fetch.
CURLM* SharedPool() {
  static const std::unique_ptr<CURLM, MultiDeleter> pool = [] {
    EnsureCurlInitialised();
    return std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init());
  }();
  return pool.get();
}

std::string SchemeOf(const std::string& url) {
  const size_t end = url.find("://");
  std::string scheme = end == std::string::npos ? "" : url.substr(0, end);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address as a Referer: without user name and password.
std::string RefererFor(const std::string& url) {
  UrlHandle parsed(curl_url());
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return url;
  std::string referer(text);
  curl_free(text);
  return referer;
}

}  // namespace

// One request in flight on the shared pool, with its one delivery buffer.
class Transfer {
 public:
  Transfer(const FetchOptions& options)
      : easy_(NewEasyHandle()), bound_(options.handshake_timeout) {}
  ~Transfer() { Detach(); }

  void Start(const std::string& url, const std::string& referer, const FetchOptions& options,
             const ProxyEnvironment& proxies) {
    CURL* h = easy_.get();
    url_ = url;
    buffer_.clear();
    read_at_ = 0;
    paused_ = done_ = headers_done_ = discard_ = false;
    result_ = CURLE_OK;
    error_buffer_[0] = '\0';
    status_line_.clear();

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_REFERER, referer.empty() ? nullptr : referer.c_str());
    headers_.reset();
    bool has_accept = false;
    for (const std::string& line : options.headers) {
      AppendHeader(headers_, line.c_str());
      has_accept = has_accept || line.rfind("Accept:", 0) == 0;
    }
    if (!has_accept) AppendHeader(headers_, "Accept:");  // no implicit "Accept: */*"
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    ApplyProxy(h, proxies, SchemeOf(url));
    ApplyTrust(h, options.env);
    bound_.Apply(h);
    bound_.Reset();

    Detach();
    curl_multi_add_handle(SharedPool(), h);
    attached_ = true;
  }

  // Runs the transfer until the answer's final header block is in.
  void AwaitHeaders() {
    PumpUntil([this] { return headers_done_ || done_; });
  }

  // Reads and drops the rest of the body, so the connection can serve again.
  void Drain() {
    discard_ = true;
    buffer_.clear();
    read_at_ = 0;
    Resume();
    PumpUntil([this] { return done_; });
  }

  util::Result<size_t> Read(char* out, size_t size) {
    while (true) {
      if (read_at_ < buffer_.size()) {
        const size_t n = std::min(size, buffer_.size() - read_at_);
        std::memcpy(out, buffer_.data() + read_at_, n);
        read_at_ += n;
        return n;
      }
      if (paused_) {
        Resume();
        continue;
      }
      if (done_) {
        if (result_ == CURLE_OK) return size_t{0};
        return util::Error::Of(Cause());
      }
      PumpUntil([this] { return read_at_ < buffer_.size() || paused_ || done_; });
    }
  }

  // The failure's cause, in libcurl's words unless the handshake bound fired.
  std::string Cause() const {
    return bound_.Cause(result_, error_buffer_);
  }

  bool usable() const { return easy_ != nullptr && SharedPool() != nullptr; }
  bool failed() const { return done_ && result_ != CURLE_OK && !headers_done_; }
  const std::string& url() const { return url_; }

  long Status() const {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  std::string StatusText() const {
    long version = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version);
    const long status = Status();
    if (version == CURL_HTTP_VERSION_2_0 || version == CURL_HTTP_VERSION_3)
      return std::to_string(status) + " " + std::string(ReasonPhrase(status));
    const size_t space = status_line_.find(' ');
    return space == std::string::npos ? std::string() : status_line_.substr(space + 1);
  }

  // The resolved target of a redirect answer; empty when there is none.
  std::string RedirectTarget() const {
    char* target = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &target);
    return target == nullptr ? std::string() : std::string(target);
  }

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->headers_done_ = true;
    const size_t n = size * count;
    if (t->discard_) return n;
    if (t->read_at_ < t->buffer_.size()) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->buffer_.assign(data, n);
    t->read_at_ = 0;
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      t->status_line_ = line;
      t->headers_done_ = false;
    } else if (line.empty()) {
      // The end of a header block; interim 1xx blocks are followed by another.
      const long status = t->Status();
      if (status >= 200 || status == 0) t->headers_done_ = true;
    }
    return n;
  }

  void Resume() {
    if (!paused_) return;
    paused_ = false;
    curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
  }

  // Drives the pool until `ready` holds, waiting on its sockets in between.
  template <typename Ready>
  void PumpUntil(Ready ready) {
    while (true) {
      int running = 0;
      curl_multi_perform(SharedPool(), &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(SharedPool(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
          done_ = true;
          result_ = message->data.result;
        }
      }
      if (ready()) return;
      curl_multi_poll(SharedPool(), nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  void Detach() {
    if (attached_) curl_multi_remove_handle(SharedPool(), easy_.get());
    attached_ = false;
  }

  EasyHandle easy_;
  HeaderList headers_;
  HandshakeBound bound_;
  std::string url_;
  std::string buffer_;
  size_t read_at_ = 0;
  bool attached_ = false;
  bool paused_ = false;
  bool done_ = false;
  bool headers_done_ = false;
  bool discard_ = false;
  CURLcode result_ = CURLE_OK;
  std::string status_line_;
  char error_buffer_[CURL_ERROR_SIZE] = "";
};

BodyStream::BodyStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
BodyStream::~BodyStream() = default;

util::Result<size_t> BodyStream::Read(char* buffer, size_t size) {
  return transfer_->Read(buffer, size);
}

util::Result<std::string> ReadAll(BodyStream& body) {
  std::string all;
  char chunk[16384];
  while (true) {
    util::Result<size_t> n = body.Read(chunk, sizeof chunk);
    if (!n.ok()) return n.error();
    if (n.value() == 0) return all;
    all.append(chunk, n.value());
  }
}

util::Result<Response> Fetch(const std::string& url, const FetchOptions& options) {
  const ProxyEnvironment proxies = ProxyEnvironment::From(options.env);
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->usable())
    return util::Error::Of(ClientErrorText("Get", url, "libcurl could not make a transfer handle"));
  std::string address = url;
  std::string referer;
  for (int request = 1;; ++request) {
    transfer->Start(address, referer, options, proxies);
    transfer->AwaitHeaders();
    if (transfer->failed())
      return util::Error::Of(ClientErrorText("Get", address, transfer->Cause()));
    const long status = transfer->Status();
    const std::string target = IsRedirect(status) ? transfer->RedirectTarget() : "";
    if (target.empty()) {
      Response response{status, transfer->StatusText(), nullptr};
      response.body = std::make_unique<BodyStream>(std::move(transfer));
      return response;
    }
    if (request == kMaxRequestsPerFetch)
      return util::Error::Of(ClientErrorText("Get", target, "stopped after 10 redirects"));
    transfer->Drain();
    const bool downgrade = SchemeOf(address) == "https" && SchemeOf(target) == "http";
    referer = downgrade ? "" : RefererFor(address);
    address = target;
  }
}

}  // namespace http
