#include "http/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "http/client_error.h"
#include "http/handle_setup.h"
#include "http/reason_phrase.h"
#include "http/url.h"
#include "util/quantity_text.h"

namespace http {
namespace {

constexpr int kPollMilliseconds = 1000;
// A redirect's body is a line or two of markup; one larger than this is not
// worth reading to keep the connection.
constexpr size_t kMaxDrainedBody = 64 * 1024;

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of a header line "Name: value" when its name is `name` (compared
// without regard to case), blanks around the value removed.
bool HeaderValue(const std::string& line, std::string_view name, std::string& value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  const size_t begin = line.find_first_not_of(" \t", name.size() + 1);
  const size_t end = line.find_last_not_of(" \t");
  value = begin == std::string::npos ? "" : line.substr(begin, end + 1 - begin);
  return true;
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// More hosts than one run visits: `follow -distro all` reads a page or two of
// each distribution's server in turn and comes back to a server shared by
// two of them after others, and the daemon's connection waits meanwhile.
constexpr long kPooledConnections = 64;

// The run's connection pool: every fetch's handle joins this one multi handle,
// so connections to a host are reused from fetch to fetch. Left to itself the
// pool keeps four connections for each handle in it, and there is one at a
// time: the fifth host would close the first's.
CURLM* SharedPool() {
  static const std::unique_ptr<CURLM, MultiDeleter> pool = [] {
    EnsureCurlInitialised();
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kPooledConnections);
    return std::unique_ptr<CURLM, MultiDeleter>(multi);
  }();
  return pool.get();
}

}  // namespace

std::string SchemeOf(const std::string& url) {
  const size_t end = url.find("://");
  std::string scheme = end == std::string::npos ? "" : url.substr(0, end);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

Transfer::Transfer(const FetchOptions& options)
    : easy_(NewEasyHandle()),
      bound_(options.handshake_timeout),
      time_limit_(options.time_limit),
      deadline_(std::chrono::steady_clock::now() + options.time_limit) {
  if (options.shared_deadline.end < deadline_) {
    deadline_ = options.shared_deadline.end;
    shared_cause_ = options.shared_deadline.cause;
  }
}

Transfer::~Transfer() { Detach(); }

bool Transfer::usable() const { return easy_ != nullptr && SharedPool() != nullptr; }

// Drives the pool until `ready` holds, waiting on its sockets in between.
template <typename Ready>
void Transfer::PumpUntil(Ready ready) {
  while (true) {
    if (Expired()) return;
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    const int wait = static_cast<int>(std::clamp<long long>(left.count(), 0, kPollMilliseconds));
    curl_multi_poll(SharedPool(), nullptr, 0, wait, nullptr);
  }
}

// Ends the transfer once the fetch's time is up, whatever state it is in.
bool Transfer::Expired() {
  if (expired_) return true;
  if (std::chrono::steady_clock::now() < deadline_) return false;
  expired_ = done_ = true;
  result_ = CURLE_OPERATION_TIMEDOUT;
  paused_ = false;
  Detach();
  return true;
}

void Transfer::Start(const std::string& url, const std::string& referer,
                     const FetchOptions& options, const ProxyEnvironment& proxies) {
  CURL* h = easy_.get();
  buffer_.clear();
  read_at_ = 0;
  paused_ = done_ = headers_done_ = discard_ = false;
  drained_ = 0;
  result_ = CURLE_OK;
  error_buffer_[0] = '\0';
  status_line_.clear();
  location_.clear();
  address_ = url;
  secrets_.AddPasswordOf(url);
  secrets_.AddPasswordOf(proxies.ProxyForAddress(url));

  ApplyHandleSetup(
      h, {url, options.user_agent, options.connect_timeout, proxies, options.env, route_}, bound_);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_REFERER, referer.empty() ? nullptr : referer.c_str());
  headers_.reset();
  bool has_accept = false;
  for (const std::string& line : options.headers) {
    AppendHeader(headers_, line.c_str());
    has_accept = has_accept || line.rfind("Accept:", 0) == 0;
  }
  if (!has_accept) AppendHeader(headers_, "Accept:");  // no implicit "Accept: */*"
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);

  Detach();
  if (Expired()) return;
  curl_multi_add_handle(SharedPool(), h);
  attached_ = true;
}

void Transfer::AwaitHeaders() {
  PumpUntil([this] { return headers_done_ || done_; });
}

void Transfer::Drain() {
  discard_ = true;
  buffer_.clear();
  read_at_ = 0;
  Resume();
  PumpUntil([this] { return done_; });
}

util::Result<size_t> Transfer::Read(char* out, size_t size) {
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
      // The cause alone, as libcurl's own causes are: the reader that holds
      // the address decides how to name it.
      return util::Error::Of(Cause());
    }
    PumpUntil([this] { return read_at_ < buffer_.size() || paused_ || done_; });
  }
}

long Transfer::Status() const {
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string Transfer::StatusText() const {
  long version = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version);
  const long status = Status();
  if (version == CURL_HTTP_VERSION_2_0 || version == CURL_HTTP_VERSION_3)
    return std::to_string(status) + " " + std::string(ReasonPhrase(status));
  const size_t space = status_line_.find(' ');
  return space == std::string::npos ? std::string() : status_line_.substr(space + 1);
}

std::string Transfer::Cause() const {
  if (expired_ && !shared_cause_.empty()) return shared_cause_;
  if (expired_)
    return "the fetch took longer than " +
           util::DurationText(time_limit_, util::DurationForm::kWords);
  return FailureCause(result_, error_buffer_, bound_, secrets_);
}

// libcurl's own CURLINFO_REDIRECT_URL is only filled in once the whole answer
// is in, so the target comes from the header block itself.
util::Result<std::string> Transfer::RedirectTarget() const {
  if (!IsRedirect(Status()) || location_.empty()) return std::string();
  util::Result<std::string> target = ResolveLocation(address_, location_);
  if (!target.ok())
    return util::Error::Of(ClientErrorText(
        "Get", location_, "the redirect target could not be parsed: " + target.error().message()));
  return target;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->headers_done_ = true;
  const size_t n = size * count;
  if (t->discard_) {
    t->drained_ += n;
    return t->drained_ > kMaxDrainedBody ? 0 : n;  // 0 ends the transfer and its connection
  }
  if (t->read_at_ < t->buffer_.size()) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->buffer_.assign(data, n);
  t->read_at_ = 0;
  return n;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string location;
  if (line.rfind("HTTP/", 0) == 0) {
    t->status_line_ = line;
    t->location_.clear();
    t->headers_done_ = false;
  } else if (HeaderValue(line, "location", location)) {
    if (t->location_.empty()) t->location_ = location;
  } else if (line.empty()) {
    // The end of a header block; interim 1xx blocks are followed by another.
    const long status = t->Status();
    if (status >= 200 || status == 0) t->headers_done_ = true;
  }
  return n;
}

void Transfer::Resume() {
  if (!paused_) return;
  paused_ = false;
  curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
}

void Transfer::Detach() {
  if (attached_) curl_multi_remove_handle(SharedPool(), easy_.get());
  attached_ = false;
}

}  // namespace http
