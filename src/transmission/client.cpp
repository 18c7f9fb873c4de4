#include "transmission/client.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "http/client_error.h"
#include "http/trust.h"
#include "transmission/answer.h"
#include "transmission/envelope.h"

namespace transmission {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kKeepAliveSeconds = 30;
constexpr long kMaxIdleSeconds = 90;
constexpr std::chrono::seconds kHandshakeTimeout{10};
constexpr int kAttempts = 2;  // the request and its one repeat with a new session id

// Streams the envelope; rewinds when libcurl resends it on a new connection
// after finding the kept-alive one closed.
struct BodySource {
  const std::string* text = nullptr;
  size_t offset = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<BodySource*>(user);
  const size_t n = std::min(size * count, source->text->size() - source->offset);
  std::memcpy(buffer, source->text->data() + source->offset, n);
  source->offset += n;
  return n;
}

int SeekBody(void* user, curl_off_t offset, int origin) {
  auto* source = static_cast<BodySource*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > source->text->size())
    return CURL_SEEKFUNC_CANTSEEK;
  source->offset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string Compose(const ConnectionSettings& s, const std::string& host) {
  return std::string(s.https ? "https" : "http") + "://" + host + ":" + std::to_string(s.port) +
         s.rpc_path;
}

// The normalised form of the composed address. An empty host is not the
// address's fault here: the request reports it when it is sent.
util::Result<std::string> Normalise(const std::string& composed) {
  http::EnsureCurlInitialised();
  http::UrlHandle url(curl_url());
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, composed.c_str(), 0);
  if (rc == CURLUE_NO_HOST) return composed;
  if (rc != CURLUE_OK)
    return util::Error::Of("can't build a valid URL: invalid address \"" +
                           http::RedactPassword(composed) + "\": " + curl_url_strerror(rc));
  char* text = nullptr;
  rc = curl_url_get(url.get(), CURLUPART_URL, &text, 0);
  if (rc != CURLUE_OK)
    return util::Error::Of("can't build a valid URL: invalid address \"" +
                           http::RedactPassword(composed) + "\": " + curl_url_strerror(rc));
  std::string normalised(text);
  curl_free(text);
  return normalised;
}

}  // namespace

util::Result<Client> Client::Create(const std::string& host, const std::string& user,
                                    const std::string& password,
                                    const ConnectionSettings& settings) {
  const ConnectionSettings full = settings.WithDefaults();
  util::Result<std::string> address = Normalise(Compose(full, host));
  if (!address.ok()) return address.error();
  return Client(address.value(), user, password, full);
}

Client::Client(std::string address, std::string user, std::string password,
               ConnectionSettings settings)
    : address_(std::move(address)),
      scheme_(settings.https ? "https" : "http"),
      user_(std::move(user)),
      password_(std::move(password)),
      settings_(std::move(settings)),
      tags_(static_cast<uint64_t>(std::time(nullptr))),
      proxies_(http::ProxyEnvironment::From(http::ProcessEnv)),
      handshake_bound_(std::make_unique<http::HandshakeBound>(kHandshakeTimeout)),
      handle_(http::NewEasyHandle()) {}

void Client::ConfigureHandle() {
  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_URL, address_.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  http::ApplyProxy(h, proxies_, scheme_);
  http::ApplyTrust(h, http::ProcessEnv);
  handshake_bound_->Apply(h);
  handshake_bound_->Reset();
}

util::Error Client::Send(const std::string& envelope, Exchange& exchange) {
  CURL* h = handle_.get();
  ConfigureHandle();

  http::HeaderList headers;
  http::AppendHeader(headers, "Content-Type: application/json");
  // "Name;" sends the field with an empty value; "Name:" would drop it.
  const std::string session = session_id_.empty() ? "X-Transmission-Session-Id;"
                                                  : "X-Transmission-Session-Id: " + session_id_;
  http::AppendHeader(headers, session.c_str());
  http::AppendHeader(headers, "Expect:");  // no 100-continue wait
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  BodySource source{&envelope, 0};
  curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(h, CURLOPT_READDATA, &source);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, SeekBody);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &source);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange.body);
  char error_buffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK)
    return util::Error::Of(
        http::ClientErrorText("Post", address_, handshake_bound_->Cause(rc, error_buffer)));

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.status);
  curl_header* field = nullptr;
  if (curl_easy_header(h, "X-Transmission-Session-Id", 0, CURLH_HEADER, -1, &field) == CURLHE_OK)
    exchange.session_id = field->value;
  return util::Error::Ok();
}

util::Error Client::Call(const std::string& method, const nlohmann::ordered_json& arguments,
                         nlohmann::json* result) {
  if (!handle_)
    return util::Error::Of("can't prepare request for '" + method +
                           "' method: libcurl could not make a transfer handle");
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const int64_t tag = NextTag();
    util::Result<std::string> envelope = EncodeEnvelope(method, arguments, tag);
    if (!envelope.ok()) return envelope.error().Wrap("request payload JSON marshalling failed: ");

    Exchange exchange;
    if (util::Error sent = Send(envelope.value(), exchange)) return sent.Wrap("request error: ");

    if (exchange.status == 409) {
      session_id_ = exchange.session_id;
      continue;
    }
    nlohmann::json answer_arguments;
    if (util::Error checked = CheckResponse(exchange.status, exchange.body, tag, answer_arguments))
      return checked;
    if (result != nullptr) *result = std::move(answer_arguments);
    return util::Error::Ok();
  }
  return util::Error::Of("CSRF token invalid 2 times in a row: stopping to avoid infinite loop");
}

}  // namespace transmission
