/*
 * Turns the TX_RPC_ environment variables into the endpoint a daemon client is built from, and
 * prints the usage table of the same variables. One constant per variable feeds both the lookup
 * and the table, so the two cannot disagree on a name. Port, HTTPS and protocol go through
 * converters whose first failure ends the read.
 */
#include "command/daemon_settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "util/conversions.h"

namespace command {
namespace {

// Each variable the settings are read from, with its line of the top-level
// usage; kVariables holds them in the order they are read.
struct Variable {
  const char* name;
  std::string_view meaning;
};
constexpr Variable kUrl{"TX_RPC_URL", "the daemon's host name or address; may be empty"};
constexpr Variable kUser{"TX_RPC_USER", "the RPC user name; may be empty"};
constexpr Variable kPass{"TX_RPC_PASS", "the RPC password; may be empty, never printed"};
constexpr Variable kPort{"TX_RPC_PORT", "the RPC port, 0 meaning 9091; required"};
constexpr Variable kHttps{"TX_RPC_USE_HTTPS", "true or false: whether to talk HTTPS; required"};
constexpr Variable kProtocol{"TX_RPC_PROTOCOL", "legacy, jsonrpc, or empty: as the daemon offers"};
// Kept by hand in step with ReadDaemonSettings: a variable read there but not listed here would be
// missing from the usage text.
constexpr std::array kVariables = {kUrl, kUser, kPass, kPort, kHttps, kProtocol};

util::Error OfSetting(const util::Error& error, const Variable& variable, SettingNames names) {
  return names == SettingNames::kShown ? error.Wrap(std::string(variable.name) + ": ") : error;
}

// TX_RPC_PROTOCOL: none, where it is empty, follows what the daemon offers.
util::Result<std::optional<transmission::Dialect>> ParseProtocol(std::string_view text) {
  using Choice = std::optional<transmission::Dialect>;
  // An empty choice is a success, not an error. The words below match exactly, so "Legacy" is
  // refused.
  if (text.empty()) return Choice();
  if (text == "legacy") return Choice(transmission::Dialect::kLegacy);
  if (text == "jsonrpc") return Choice(transmission::Dialect::kJsonRpc);
  return util::ConversionError("protocol", text, "invalid syntax");
}

}  // namespace

util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env,
                                                        SettingNames names) {
  transmission::Endpoint settings;
  // Host, user and password are taken as they come, empty included; only the three settings after
  // them can fail.
  settings.host = env(kUrl.name);
  settings.user = env(kUser.name);
  settings.password = env(kPass.name);
  util::Result<uint16_t> port = util::ParsePort(env(kPort.name));
  if (!port.ok()) return OfSetting(port.error(), kPort, names);
  settings.port = port.value();
  util::Result<bool> https = util::ParseBoolean(env(kHttps.name));
  if (!https.ok()) return OfSetting(https.error(), kHttps, names);
  settings.https = https.value();
  util::Result<std::optional<transmission::Dialect>> dialect = ParseProtocol(env(kProtocol.name));
  if (!dialect.ok()) return OfSetting(dialect.error(), kProtocol, names);
  settings.dialect = dialect.value();
  return settings;
}

std::string SettingsUsage() {
  std::string text;
  for (const Variable& variable : kVariables) {
    std::string name = variable.name;
    // Pads to 18 columns, but leaves at least two spaces: TX_RPC_URL (10) gets 8, TX_RPC_USE_HTTPS
    // (16) gets 2. A name of 17 or more would push its meaning out of line.
    name.resize(std::max<size_t>(name.size() + 2, 18), ' ');
    text += "  " + name;
    text += variable.meaning;
    text += '\n';
  }
  return text;
}

}  // namespace command
