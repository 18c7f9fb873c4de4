#include "transmission/client.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "http/bound_text.h"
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

// Gathers the answer up to its bound; past it, ends the transfer.
struct BodySink {
  std::string* body = nullptr;
  size_t limit = 0;
  bool over = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (n > sink->limit - sink->body->size()) {
    sink->over = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

// The password inside the host text ("user:password@host"): everything
// between the first ':' and the last '@', whatever characters it holds.
std::string PasswordInHost(const std::string& host) {
  const size_t at = host.rfind('@');
  if (at == std::string::npos) return "";
  const size_t colon = host.find(':');
  if (colon == std::string::npos || colon > at) return "";
  return host.substr(colon + 1, at - colon - 1);
}

// The address as messages show it. The host text's own password is known
// exactly, so it is hidden even where the address reads otherwise
// ("u:12/34@h" reads as host "u", port 12).
std::string Displayed(const std::string& address, const std::string& host_password) {
  std::string shown = http::RedactPassword(address);
  if (!host_password.empty())
    for (size_t at = shown.find(host_password); at != std::string::npos;
         at = shown.find(host_password, at + 3))
      shown.replace(at, host_password.size(), "***");
  return http::ShownAddress(shown);
}

std::string Compose(const ConnectionSettings& s, const std::string& host) {
  return std::string(s.https ? "https" : "http") + "://" + host + ":" + std::to_string(s.port) +
         s.rpc_path;
}

// libcurl's parser decodes the escapes of a host it accepts, but leaves an
// invalid one ("%zz") in place and accepts the host anyway; no other parser
// does. A bracketed IPv6 host keeps its zone apart.
CURLUcode CheckHost(CURLU* url) {
  char* host = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) return CURLUE_OK;
  const bool bad = host[0] != '[' && std::strchr(host, '%') != nullptr;
  curl_free(host);
  return bad ? CURLUE_BAD_HOSTNAME : CURLUE_OK;
}

// The normalised form of the composed address. An empty host is not the
// address's fault here: the request reports it when it is sent.
util::Result<std::string> Normalise(const std::string& composed, const std::string& host_password) {
  http::EnsureCurlInitialised();
  http::UrlHandle url(curl_url());
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, composed.c_str(), 0);
  if (rc == CURLUE_NO_HOST) return composed;
  if (rc == CURLUE_OK) rc = CheckHost(url.get());
  char* text = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(url.get(), CURLUPART_URL, &text, 0);
  if (rc != CURLUE_OK)
    return util::Error::Of("can't build a valid URL: invalid address \"" +
                           Displayed(composed, host_password) + "\": " + curl_url_strerror(rc));
  std::string normalised(text);
  curl_free(text);
  return normalised;
}

}  // namespace

util::Result<Client> Client::Create(const std::string& host, const std::string& user,
                                    const std::string& password,
                                    const ConnectionSettings& settings) {
  const ConnectionSettings full = settings.WithDefaults();
  const std::string host_password = PasswordInHost(host);
  util::Result<std::string> address = Normalise(Compose(full, host), host_password);
  if (!address.ok()) return address.error();
  Client client(address.value(), user, password, full);
  client.shown_address_ = Displayed(client.address_, host_password);
  client.secrets_.Add(host_password);
  return client;
}

Client::Client(std::string address, std::string user, std::string password,
               ConnectionSettings settings)
    : address_(std::move(address)),
      user_(std::move(user)),
      password_(std::move(password)),
      settings_(std::move(settings)),
      tags_(static_cast<uint64_t>(std::time(nullptr))),
      proxies_(http::ProxyEnvironment::From(http::ProcessEnv)),
      handshake_bound_(std::make_unique<http::HandshakeBound>(kHandshakeTimeout)),
      handle_(http::NewEasyHandle()) {
  secrets_.Add(password_);
  secrets_.AddPasswordOf(address_);
  secrets_.AddPasswordOf(proxies_.http_proxy);
  secrets_.AddPasswordOf(proxies_.https_proxy);
}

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
  http::ApplyProxy(h, proxies_, address_);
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
  BodySink sink{&exchange.body, settings_.max_answer_size};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  char error_buffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK)
    return util::Error::Of(
        http::ClientErrorText("Post", shown_address_, Cause(rc, error_buffer, sink.over)));

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.status);
  curl_header* field = nullptr;
  if (curl_easy_header(h, "X-Transmission-Session-Id", 0, CURLH_HEADER, -1, &field) == CURLHE_OK)
    exchange.session_id = field->value;
  return util::Error::Ok();
}

std::string Client::Cause(CURLcode rc, const char* error_buffer, bool answer_too_large) const {
  if (answer_too_large)
    return "the answer is larger than " + http::SizeText(settings_.max_answer_size);
  if (handshake_bound_->fired()) return handshake_bound_->Cause(rc, error_buffer);
  return http::ShownCause(http::CurlCause(rc, error_buffer), secrets_);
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
