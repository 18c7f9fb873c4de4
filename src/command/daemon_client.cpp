#include "command/daemon_client.h"

#include "command/daemon_settings.h"

namespace command {

util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env) {
  util::Result<transmission::Endpoint> endpoint = ReadDaemonSettings(env);
  if (!endpoint.ok()) return endpoint.error();
  return transmission::Client::Create(endpoint.value(), env);
}

}  // namespace command
