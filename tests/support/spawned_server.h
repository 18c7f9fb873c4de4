#pragma once

// Loopback servers written in Python, run as child processes for the C++
// tests. A helper that cannot do its job throws, so that GoogleTest reports
// the test as failed with the reason; nothing here is product code.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "transmission/client.h"
#include "transmission/endpoint.h"

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One server script from tests/support, started in its own process group with
// "--port-file FILE --log FILE" after the given arguments. The constructor
// returns once the port is known (at most about 10 s); the destructor stops
// the whole group: SIGTERM, a bounded wait, then SIGKILL.
class SpawnedServer {
 public:
  SpawnedServer(const std::string& script, const std::vector<std::string>& arguments,
                const std::filesystem::path& work_dir);
  ~SpawnedServer();
  SpawnedServer(const SpawnedServer&) = delete;
  SpawnedServer& operator=(const SpawnedServer&) = delete;

  uint16_t port() const { return port_; }

  // The requests the server has logged so far, one JSON object each.
  std::vector<nlohmann::json> Requests() const;

 private:
  void WaitForPort(const std::filesystem::path& port_file);
  void Stop();
  std::string StderrText() const;

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::filesystem::path log_file_;
  std::filesystem::path stderr_file_;
};

// fake_daemon.py playing the given steps (an array of step objects, the last
// repeating), with its own temporary directory.
class FakeDaemon {
 public:
  explicit FakeDaemon(const nlohmann::json& steps);

  uint16_t port() const { return server_.port(); }
  std::vector<nlohmann::json> Requests() const { return server_.Requests(); }

  // A daemon client for 127.0.0.1 at this daemon's port; the other members
  // of the endpoint as given.
  transmission::Client client(transmission::Endpoint endpoint = {}) const;

 private:
  TempDir dir_;
  SpawnedServer server_;
};

// Exchanges cut short at one second, so a failing test does not wait 30.
// The endpoint is 127.0.0.1 with no user or password.
inline transmission::Endpoint ShortLimit() {
  transmission::Endpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.timeout = std::chrono::milliseconds(1000);
  return endpoint;
}

// A fake daemon step that succeeds with these arguments (none when null),
// echoing the request's tag.
inline nlohmann::json SuccessStep(const nlohmann::json& arguments = nullptr) {
  nlohmann::json body = {{"result", "success"}};
  if (!arguments.is_null()) body["arguments"] = arguments;
  return {{"echo_tag", true}, {"body", body}};
}

// A fake daemon step that succeeds in the request's protocol with these
// arguments, named as in the legacy protocol (none when null; for JSON-RPC
// its keys in snake_case, an empty result for none), echoing its tag or id.
inline nlohmann::json ReplyStep(const nlohmann::json& arguments = nullptr) {
  return {{"reply", arguments}};
}

// A fake daemon step refusing the request in its protocol with the daemon's
// `words`: the legacy result, or JSON-RPC's data.error_string.
inline nlohmann::json RefuseStep(const std::string& words) { return {{"refuse", words}}; }

// The session-id refusal, naming the daemon's RPC version where one is
// given.
inline nlohmann::json HandshakeStep(const std::string& session_id,
                                    const std::optional<std::string>& rpc_version = {}) {
  using nlohmann::json;
  json headers = json::array({json::array({"X-Transmission-Session-Id", session_id})});
  if (rpc_version) headers.push_back(json::array({"X-Transmission-Rpc-Version", *rpc_version}));
  return {{"status", 409}, {"headers", headers}};
}

// The values of every header of a logged request with this name (compared
// without regard to case), in the order they arrived.
std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name);

}  // namespace testsupport
