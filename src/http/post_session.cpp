#include "http/post_session.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/client_error.h"
#include "http/curl_handles.h"
#include "http/handle_setup.h"
#include "http/handshake_bound.h"
#include "http/proxy.h"
#include "util/quantity_text.h"

namespace http {
namespace {

// Gathers the answer up to its bound; past it, ends the transfer.
struct BodySink {
  std::string* body = nullptr;
  size_t limit = 0;
  bool over = false;
  CURL* easy = nullptr;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (n > sink->limit - sink->body->size()) {
    sink->over = true;
    return 0;
  }
  // The length the answer announces, within the bound, is held at once: grown
  // piece by piece, a large body was copied as it doubled, and held twice
  // over at the copy.
  curl_off_t announced = -1;
  if (sink->body->empty() &&
      curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced > 0 && static_cast<uint64_t>(announced) <= sink->limit)
    sink->body->reserve(static_cast<size_t>(announced));
  sink->body->append(data, n);
  return n;
}

// The daemon writes a large answer in pieces of 16 KiB and, by Nagle's
// algorithm, holds each piece back until the one before is acknowledged;
// and our kernel, seeing requests and answers take turns on the kept-alive
// connection, delays that acknowledgement by up to 40 ms. So once an answer
// begins, the connection asks for quick acknowledgements: the one due goes
// at once, and so do those of the pieces that follow. On loopback, a
// torrent-get of 2,000 torrents from 3.00 took some 64 ms instead of 20.
struct QuickAcks {
  curl_socket_t socket = CURL_SOCKET_BAD;  // the connection's, while open
  bool asked = false;                      // for the answer being read
};

int RecordSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<QuickAcks*>(user)->socket = socket;
  return CURL_SOCKOPT_OK;
}

int CloseSocket(void* user, curl_socket_t socket) {
  auto* acks = static_cast<QuickAcks*>(user);
  if (acks->socket == socket) acks->socket = CURL_SOCKET_BAD;
  return close(socket);
}

// Quick acknowledgements are not kept: the kernel goes back to delaying
// them once the connection sends again, so each answer asks anew. It is a
// hint, whose failure fails no request.
size_t OnAnswerHeader(char*, size_t size, size_t count, void* user) {
  auto* acks = static_cast<QuickAcks*>(user);
  if (!acks->asked && acks->socket != CURL_SOCKET_BAD) {
    const int on = 1;
    setsockopt(acks->socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    acks->asked = true;
  }
  return size * count;
}

// libcurl's header list reads "Name;" as a field with an empty value, where
// "Name:" would drop the field.
std::string HeaderLine(const HeaderField& field) {
  return field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
}

}  // namespace

struct PostSession::Handle {
  std::string address;
  std::string shown_address;
  PostOptions options;
  ProxyEnvironment proxies;
  Secrets secrets;
  HandshakeBound bound{kHandshakeTimeout};
  HeaderList route;
  QuickAcks acks;  // outlives the handle, whose connection it names
  EasyHandle easy = NewEasyHandle();

  void Configure(std::chrono::milliseconds time_limit);
  std::string Cause(CURLcode rc, const char* error_buffer, bool answer_too_large) const;
};

void PostSession::Handle::Configure(std::chrono::milliseconds time_limit) {
  CURL* h = easy.get();
  ApplyHandleSetup(h, {address, options.user_agent, kConnectTimeout, proxies, options.env, route},
                   bound);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_USERNAME, options.user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, RecordSocket);
  curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &acks);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &acks);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnAnswerHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &acks);
}

std::string PostSession::Handle::Cause(CURLcode rc, const char* error_buffer,
                                       bool answer_too_large) const {
  if (answer_too_large)
    return "the answer is larger than " +
           util::SizeText(options.max_answer_size, util::SizeForm::kExact);
  return FailureCause(rc, error_buffer, bound, secrets);
}

PostSession::PostSession(std::string address, std::string shown_address, PostOptions options,
                         Secrets secrets)
    : handle_(std::make_unique<Handle>()) {
  Handle& s = *handle_;
  s.address = std::move(address);
  s.shown_address = std::move(shown_address);
  s.options = std::move(options);
  s.proxies = ProxyEnvironment::From(s.options.env);
  s.secrets = std::move(secrets);
  s.secrets.Add(s.options.password);
  s.secrets.AddPasswordOf(s.address);
  s.secrets.AddPasswordOf(s.proxies.http_proxy);
  s.secrets.AddPasswordOf(s.proxies.https_proxy);
}

PostSession::~PostSession() = default;
PostSession::PostSession(PostSession&&) noexcept = default;
PostSession& PostSession::operator=(PostSession&&) noexcept = default;

bool PostSession::usable() const { return handle_ && handle_->easy; }

util::Result<PostAnswer> PostSession::Post(const std::string& body,
                                           const std::vector<HeaderField>& fields,
                                           std::initializer_list<const char*> wanted_fields,
                                           std::optional<std::chrono::milliseconds> time_limit) {
  Handle& s = *handle_;
  CURL* h = s.easy.get();
  s.Configure(time_limit.value_or(s.options.time_limit));

  // The body goes out chunked, its length unannounced. Handed over whole,
  // libcurl writes a body under 64 KiB in the same send as the headers: sent
  // apart, every exchange waits on more wake-ups of the daemon and of any
  // relay between, and libcurl resends a whole body by itself when it finds
  // the kept-alive connection closed.
  HeaderList headers;
  AppendHeader(headers, "Transfer-Encoding: chunked");
  for (const HeaderField& field : fields) AppendHeader(headers, HeaderLine(field).c_str());
  AppendHeader(headers, "Expect:");  // no 100-continue wait
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());

  s.acks.asked = false;
  PostAnswer answer;
  BodySink sink{&answer.body, s.options.max_answer_size, false, h};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // An answer is read 64 KiB a call, not libcurl's 16 KiB: a listing of
  // 100,000 torrents took 500 reads and as many polls, some 20 ms of the run.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 64L * 1024);
  char error_buffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  if (rc != CURLE_OK) {
    const util::Error failed = util::Error::Of(
        ClientErrorText("Post", s.shown_address, s.Cause(rc, error_buffer, sink.over)));
    // A time-out before the request went out is a peer never reached.
    long sent = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    return rc == CURLE_OPERATION_TIMEDOUT && sent > 0 ? failed.As(util::ErrorKind::kUnanswered)
                                                      : failed;
  }

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  for (const char* wanted : wanted_fields) {
    curl_header* field = nullptr;
    const bool found = curl_easy_header(h, wanted, 0, CURLH_HEADER, -1, &field) == CURLHE_OK;
    answer.fields.push_back(found ? field->value : "");
  }
  return answer;
}

}  // namespace http
