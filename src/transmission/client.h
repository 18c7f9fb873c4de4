#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/environment.h"
#include "transmission/endpoint.h"
#include "util/error.h"

namespace util {
class JsonPaths;
}  // namespace util

namespace transmission {

class ArgumentsReader;

// The connection to one daemon for one run. Every request goes out on the one
// kept-alive connection of its session and carries the session id the daemon
// last supplied. Callers name methods, arguments and fields as the legacy
// protocol does; the client speaks them in the run's dialect (see
// Endpoint::dialect and rpc_names.h) and hands back the answer in the same
// legacy names, with the same messages, whichever it speaks.
class Client {
 public:
  // Composes and checks the address; sends nothing. The environment gives the
  // proxies and the trust roots.
  static util::Result<Client> Create(const Endpoint& endpoint,
                                     const http::EnvLookup& env = http::ProcessEnv);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // One RPC call: `arguments` may be null. The value is what `kept` names
  // of the answer's "arguments" (without it, their kind alone: an object
  // without members), null when it has none; nothing else of the answer is
  // built. Repeats the request once when the daemon asks for a new session
  // id. An error of kind kDaemon is the daemon
  // failing itself (see util::ErrorKind); one the daemon read and refused,
  // such as a torrent it could not fetch, is of kind kOther, and so is a
  // torrent-add that got no answer within its own time limit (the endpoint's
  // add_timeout), which the daemon may still carry out.
  util::Result<nlohmann::json> Call(const std::string& method,
                                    const nlohmann::ordered_json& arguments);
  util::Result<nlohmann::json> Call(const std::string& method,
                                    const nlohmann::ordered_json& arguments,
                                    const util::JsonPaths& kept);
  // The same, handing the events of the answer's "arguments" to `reader` as
  // the answer is read (see CheckAnswer).
  util::Error Call(const std::string& method, const nlohmann::ordered_json& arguments,
                   ArgumentsReader& reader);

  const std::string& address() const { return address_; }

  // Whether the last call got an answer from the daemon, whatever it said:
  // not when the connection failed or dropped before one came, and the
  // daemon may or may not have done what was asked.
  bool LastCallAnswered() const;

  // Whether a torrent-add of this run can carry the torrent's labels: once
  // the run speaks JSON-RPC, whose daemons (RPC 6.0.0 and later) take them
  // there. Until the daemon's first answer the dialect is not known, and a
  // legacy daemon's torrent-add may ignore them (3.00 does, without a word).
  bool AddCarriesLabels() const;

 private:
  struct Session;  // the HTTP session, the session id and the tags

  Client(std::string address, std::unique_ptr<Session> session);

  std::string address_;
  std::unique_ptr<Session> session_;
};

}  // namespace transmission
