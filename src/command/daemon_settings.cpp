#include "command/daemon_settings.h"

#include "util/conversions.h"

namespace command {

util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env) {
  transmission::Endpoint settings;
  settings.host = env("TX_RPC_URL");
  settings.user = env("TX_RPC_USER");
  settings.password = env("TX_RPC_PASS");
  util::Result<uint16_t> port = util::ParsePort(env("TX_RPC_PORT"));
  if (!port.ok()) return port.error();
  settings.port = port.value();
  util::Result<bool> https = util::ParseBoolean(env("TX_RPC_USE_HTTPS"));
  if (!https.ok()) return https.error();
  settings.https = https.value();
  return settings;
}

}  // namespace command
