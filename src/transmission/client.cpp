#include "transmission/client.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "http/client_error.h"
#include "http/post_session.h"
#include "http/url.h"
#include "transmission/answer.h"
#include "transmission/envelope.h"

namespace transmission {
namespace {

constexpr int kAttempts = 2;  // the request and its one repeat with a new session id
// The one method whose answer waits on a fetch of the daemon's own.
constexpr const char* kAddMethod = "torrent-add";
constexpr const char* kSessionIdField = "X-Transmission-Session-Id";
// On a session-id refusal, the RPC version of a daemon that has one to name.
constexpr const char* kRpcVersionField = "X-Transmission-Rpc-Version";
// Where each is among the answer's fields that Send asks for.
constexpr size_t kSessionIdAt = 0;
constexpr size_t kRpcVersionAt = 1;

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

// The normalised form of the composed address. An empty host is not the
// address's fault here: the request reports it when it is sent.
util::Result<std::string> Normalise(const std::string& composed, const std::string& host_password) {
  const http::Url url(composed, http::HostEscapes::kMustDecode);
  if (url.lacks_host()) return composed;
  util::Result<std::string> normalised = url.Text();
  if (!normalised.ok())
    return util::Error::Of("can't build a valid URL: invalid address \"" +
                           Displayed(composed, host_password) +
                           "\": " + normalised.error().message());
  return normalised;
}

// A torrent-add that went out and got no answer in its time is the daemon
// still fetching the torrent file, not a daemon that failed: the run can go
// on without that torrent, which the daemon may yet add. Any other failed
// exchange is the daemon's.
util::Error ExchangeFailure(const std::string& method, const util::Error& failed) {
  const util::Error error = failed.Wrap("request error: ");
  if (method == kAddMethod && failed.kind() == util::ErrorKind::kUnanswered)
    return util::Error::Of(error.message() + "; the daemon may still add the torrent later");
  return error.As(util::ErrorKind::kDaemon);
}

}  // namespace

struct Client::Session {
  Session(http::PostSession session, std::chrono::milliseconds add_limit,
          std::optional<Dialect> chosen)
      : http(std::move(session)),
        add_time_limit(add_limit),
        dialect(chosen.value_or(Dialect::kLegacy)),
        dialect_fixed(chosen.has_value()) {}

  http::PostSession http;
  std::chrono::milliseconds add_time_limit;  // of a torrent-add; every other call has the session's
  std::string session_id;                    // the daemon's last, sent with every request
  Dialect dialect;
  bool dialect_fixed;     // chosen, or the daemon's first answer has come
  bool answered = false;  // the last request got an answer
  std::mt19937_64 tags{static_cast<uint64_t>(std::time(nullptr))};

  int64_t NextTag() { return static_cast<int64_t>(tags() >> 1); }
  util::Result<std::string> Envelope(const std::string& method,
                                     const nlohmann::ordered_json& arguments, int64_t tag) const;
  util::Result<http::PostAnswer> Send(const std::string& method, const std::string& envelope);
  void FixDialect(const http::PostAnswer& first);
};

util::Result<std::string> Client::Session::Envelope(const std::string& method,
                                                    const nlohmann::ordered_json& arguments,
                                                    int64_t tag) const {
  return dialect == Dialect::kJsonRpc ? EncodeJsonRpcEnvelope(method, arguments, tag)
                                      : EncodeEnvelope(method, arguments, tag);
}

util::Result<http::PostAnswer> Client::Session::Send(const std::string& method,
                                                     const std::string& envelope) {
  std::optional<std::chrono::milliseconds> time_limit;
  if (method == kAddMethod) time_limit = add_time_limit;
  return http.Post(envelope, {{"Content-Type", "application/json"}, {kSessionIdField, session_id}},
                   {kSessionIdField, kRpcVersionField}, time_limit);
}

// A fresh session has no session id, so the daemon's first answer is its
// refusal: whether that names an RPC version with JSON-RPC decides the
// protocol of the rest of the run, without a request of its own. Any other
// first answer leaves the legacy protocol, and no later answer changes it.
void Client::Session::FixDialect(const http::PostAnswer& first) {
  if (dialect_fixed) return;
  dialect_fixed = true;
  if (first.status == 409 && OffersJsonRpc(first.fields[kRpcVersionAt]))
    dialect = Dialect::kJsonRpc;
}

util::Result<Client> Client::Create(const Endpoint& endpoint, const http::EnvLookup& env) {
  const Endpoint full = endpoint.WithDefaults();
  const std::string host_password = PasswordInHost(full.host);
  util::Result<std::string> address = Normalise(full.Composed(), host_password);
  if (!address.ok()) return address.error();
  const std::string shown = Displayed(address.value(), host_password);
  http::Secrets secrets;
  secrets.Add(host_password);
  http::PostOptions options{.user_agent = full.user_agent,
                            .user = full.user,
                            .password = full.password,
                            .time_limit = full.timeout,
                            .max_answer_size = full.max_answer_size,
                            .env = env};
  auto session = std::make_unique<Session>(
      http::PostSession(address.value(), shown, std::move(options), std::move(secrets)),
      full.add_timeout, full.dialect);
  return Client(address.value(), std::move(session));
}

Client::Client(std::string address, std::unique_ptr<Session> session)
    : address_(std::move(address)), session_(std::move(session)) {}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

util::Result<nlohmann::json> Client::Call(const std::string& method,
                                          const nlohmann::ordered_json& arguments) {
  return Call(method, arguments, util::JsonPaths());
}

util::Result<nlohmann::json> Client::Call(const std::string& method,
                                          const nlohmann::ordered_json& arguments,
                                          const util::JsonPaths& kept) {
  ArgumentsValue value(kept);
  if (util::Error failed = Call(method, arguments, value)) return failed;
  return std::move(value.value());
}

util::Error Client::Call(const std::string& method, const nlohmann::ordered_json& arguments,
                         ArgumentsReader& reader) {
  session_->answered = false;
  if (!session_->http.usable())
    return util::Error::Of("can't prepare request for '" + method +
                               "' method: libcurl could not make a transfer handle",
                           util::ErrorKind::kDaemon);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const int64_t tag = session_->NextTag();
    util::Result<std::string> envelope = session_->Envelope(method, arguments, tag);
    if (!envelope.ok()) return envelope.error().Wrap("request payload JSON marshalling failed: ");

    util::Result<http::PostAnswer> exchange = session_->Send(method, envelope.value());
    session_->answered = exchange.ok();
    if (!exchange.ok()) return ExchangeFailure(method, exchange.error());
    http::PostAnswer& answer = exchange.value();
    session_->FixDialect(answer);

    if (answer.status == 409) {
      session_->session_id = answer.fields[kSessionIdAt];
      continue;
    }
    return CheckResponse(session_->dialect, answer.status, answer.body, tag, reader);
  }
  return util::Error::Of("CSRF token invalid 2 times in a row: stopping to avoid infinite loop",
                         util::ErrorKind::kDaemon);
}

bool Client::LastCallAnswered() const { return session_->answered; }

bool Client::AddCarriesLabels() const { return session_->dialect == Dialect::kJsonRpc; }

}  // namespace transmission
