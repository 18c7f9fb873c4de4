#include "command/daemon_settings.h"

#include <array>

#include "util/text_escape.h"

namespace command {
namespace {

constexpr uint32_t kMaxPort = 65535;

util::Error ConversionError(const char* conversion, std::string_view value, const char* reason) {
  return util::Error::Of(std::string(conversion) + ": parsing " + util::QuoteValue(value) + ": " +
                         reason);
}

}  // namespace

util::Result<uint16_t> ParsePort(std::string_view text) {
  constexpr const char* kConversion = "unsigned number";
  if (text.empty()) return ConversionError(kConversion, text, "invalid syntax");
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return ConversionError(kConversion, text, "invalid syntax");
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > kMaxPort) return ConversionError(kConversion, text, "value out of range");
  }
  return static_cast<uint16_t>(value);
}

util::Result<bool> ParseBoolean(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  for (std::string_view word : kTrue)
    if (text == word) return true;
  for (std::string_view word : kFalse)
    if (text == word) return false;
  return ConversionError("boolean", text, "invalid syntax");
}

util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env) {
  transmission::Endpoint settings;
  settings.host = env("TX_RPC_URL");
  settings.user = env("TX_RPC_USER");
  settings.password = env("TX_RPC_PASS");
  util::Result<uint16_t> port = ParsePort(env("TX_RPC_PORT"));
  if (!port.ok()) return port.error();
  settings.port = port.value();
  util::Result<bool> https = ParseBoolean(env("TX_RPC_USE_HTTPS"));
  if (!https.ok()) return https.error();
  settings.https = https.value();
  return settings;
}

}  // namespace command
