/*
 * Turns the environment into a daemon client, returning the settings' error before Create is
 * called; env serves both steps.
 */
#include "command/daemon_client.h"

namespace command {

util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env,
                                                    SettingNames names) {
  util::Result<transmission::Endpoint> endpoint = ReadDaemonSettings(env, names);
  if (!endpoint.ok()) return endpoint.error();
  return transmission::Client::Create(endpoint.value(), env);
}

}  // namespace command
