/*
 * Builds the daemon's endpoint from environment variables. Host, user and password are taken as
 * they stand, while port, HTTPS choice and protocol each pass through a conversion that can fail.
 * The first failure is returned through OfSetting, which decides whether the variable is named,
 * and the partly filled endpoint is dropped.
 */
#include "command/daemon_settings.h"

#include <optional>
#include <string_view>

#include "util/conversions.h"

namespace command {
namespace {

util::Error OfSetting(const util::Error& error, const char* variable, SettingNames names) {
  return names == SettingNames::kShown ? error.Wrap(std::string(variable) + ": ") : error;
}

// TX_RPC_PROTOCOL: none, where it is empty, follows what the daemon offers.
util::Result<std::optional<transmission::Dialect>> ParseProtocol(std::string_view text) {
  using Choice = std::optional<transmission::Dialect>;
  // A successful result that holds no dialect, which callers can tell from an error.
  if (text.empty()) return Choice();
  // The match is exact: "Legacy" or "legacy " falls through to the error.
  if (text == "legacy") return Choice(transmission::Dialect::kLegacy);
  if (text == "jsonrpc") return Choice(transmission::Dialect::kJsonRpc);
  return util::ConversionError("protocol", text, "invalid syntax");
}

}  // namespace

util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env,
                                                        SettingNames names) {
  transmission::Endpoint settings;
  settings.host = env("TX_RPC_URL");
  settings.user = env("TX_RPC_USER");
  settings.password = env("TX_RPC_PASS");
  // The order decides which error is seen: with both the port and the HTTPS value bad, only the
  // port is reported.
  util::Result<uint16_t> port = util::ParsePort(env("TX_RPC_PORT"));
  if (!port.ok()) return OfSetting(port.error(), "TX_RPC_PORT", names);
  settings.port = port.value();
  util::Result<bool> https = util::ParseBoolean(env("TX_RPC_USE_HTTPS"));
  if (!https.ok()) return OfSetting(https.error(), "TX_RPC_USE_HTTPS", names);
  settings.https = https.value();
  util::Result<std::optional<transmission::Dialect>> dialect =
      ParseProtocol(env("TX_RPC_PROTOCOL"));
  if (!dialect.ok()) return OfSetting(dialect.error(), "TX_RPC_PROTOCOL", names);
  settings.dialect = dialect.value();
  return settings;
}

}  // namespace command
