#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "http/curl_handles.h"
#include "http/handshake_bound.h"
#include "http/proxy.h"
#include "http/redaction.h"
#include "transmission/connection_settings.h"
#include "util/error.h"

namespace transmission {

// The connection to one daemon for one run. Every request goes out on the one
// kept-alive connection of its handle and carries the session id the daemon
// last supplied.
class Client {
 public:
  // Composes and checks the address; sends nothing.
  static util::Result<Client> Create(const std::string& host, const std::string& user,
                                     const std::string& password,
                                     const ConnectionSettings& settings);

  // One RPC call: `arguments` may be null; on success `result` (if given)
  // holds the answer's "arguments". Repeats the request once when the daemon
  // asks for a new session id.
  util::Error Call(const std::string& method, const nlohmann::ordered_json& arguments,
                   nlohmann::json* result);

  const std::string& address() const { return address_; }
  // The address as messages show it: password hidden, unprintable escaped.
  const std::string& shown_address() const { return shown_address_; }

 private:
  struct Exchange {
    long status = 0;
    std::string body;
    std::string session_id;
  };

  Client(std::string address, std::string user, std::string password, ConnectionSettings settings);
  util::Error Send(const std::string& envelope, Exchange& exchange);
  void ConfigureHandle();
  // A failed exchange's cause, fit to show.
  std::string Cause(CURLcode rc, const char* error_buffer, bool answer_too_large) const;
  int64_t NextTag() { return static_cast<int64_t>(tags_() >> 1); }

  std::string address_;
  std::string shown_address_;
  std::string user_;
  std::string password_;
  ConnectionSettings settings_;
  std::string session_id_;
  std::mt19937_64 tags_;
  http::ProxyEnvironment proxies_;
  http::Secrets secrets_;  // the passwords in play, hidden in libcurl's texts
  std::unique_ptr<http::HandshakeBound> handshake_bound_;  // stays put when the client moves
  http::EasyHandle handle_;
};

}  // namespace transmission
