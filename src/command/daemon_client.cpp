#include "command/daemon_client.h"

#include "command/daemon_settings.h"

namespace command {

util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env) {
  util::Result<DaemonSettings> settings = ReadDaemonSettings(env);
  if (!settings.ok()) return settings.error();
  const DaemonSettings& s = settings.value();
  transmission::ConnectionSettings connection;
  connection.https = s.https;
  connection.port = s.port;
  return transmission::Client::Create(s.host, s.user, s.password, connection);
}

}  // namespace command
