#include "command/daemon_settings.h"

#include "util/conversions.h"

namespace command {
namespace {

util::Error OfSetting(const util::Error& error, const char* variable, SettingNames names) {
  return names == SettingNames::kShown ? error.Wrap(std::string(variable) + ": ") : error;
}

}  // namespace

util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env,
                                                        SettingNames names) {
  transmission::Endpoint settings;
  settings.host = env("TX_RPC_URL");
  settings.user = env("TX_RPC_USER");
  settings.password = env("TX_RPC_PASS");
  util::Result<uint16_t> port = util::ParsePort(env("TX_RPC_PORT"));
  if (!port.ok()) return OfSetting(port.error(), "TX_RPC_PORT", names);
  settings.port = port.value();
  util::Result<bool> https = util::ParseBoolean(env("TX_RPC_USE_HTTPS"));
  if (!https.ok()) return OfSetting(https.error(), "TX_RPC_USE_HTTPS", names);
  settings.https = https.value();
  return settings;
}

}  // namespace command
