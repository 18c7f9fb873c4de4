#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/environment.h"
#include "transmission/endpoint.h"
#include "util/error.h"

namespace transmission {

class ArgumentsReader;

// The connection to one daemon for one run. Every request goes out on the one
// kept-alive connection of its session and carries the session id the daemon
// last supplied.
class Client {
 public:
  // Composes and checks the address; sends nothing. The environment gives the
  // proxies and the trust roots.
  static util::Result<Client> Create(const Endpoint& endpoint,
                                     const http::EnvLookup& env = http::ProcessEnv);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // One RPC call: `arguments` may be null; on success `result` (if given)
  // holds the answer's "arguments". Repeats the request once when the daemon
  // asks for a new session id.
  util::Error Call(const std::string& method, const nlohmann::ordered_json& arguments,
                   nlohmann::json* result);
  // The same, handing the events of the answer's "arguments" to `reader` as
  // the answer is read (see CheckAnswer).
  util::Error Call(const std::string& method, const nlohmann::ordered_json& arguments,
                   ArgumentsReader& reader);

  const std::string& address() const { return address_; }

  // Whether a call has failed for the daemon's own sake: no answer, an HTTP
  // error status (401 among them), an answer that could not be read, or the
  // session-id handshake going round. A request the daemon read and refused
  // (a result other than "success", such as a torrent it could not fetch) is
  // not: the next request may well succeed.
  bool failed_itself() const;

 private:
  struct Session;  // the HTTP session, the session id and the tags

  Client(std::string address, std::unique_ptr<Session> session);

  std::string address_;
  std::unique_ptr<Session> session_;
};

}  // namespace transmission
