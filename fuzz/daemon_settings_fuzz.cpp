// The TX_RPC_ conversions: six values separated by NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/daemon_settings.h"
#include "util/text_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values(6);
  size_t slot = 0;
  for (char c : text) {
    if (c == '\0' && slot < 5)
      ++slot;
    else
      values[slot] += c;
  }
  const char* names[] = {"TX_RPC_URL",  "TX_RPC_USER",      "TX_RPC_PASS",
                         "TX_RPC_PORT", "TX_RPC_USE_HTTPS", "TX_RPC_PROTOCOL"};
  util::Result<transmission::Endpoint> settings =
      command::ReadDaemonSettings([&](const char* name) {
        for (int i = 0; i < 6; ++i)
          if (std::string(name) == names[i]) return values[i];
        return std::string();
      });
  // A port that passes is the number its digits say.
  if (settings.ok() && std::strtoul(values[3].c_str(), nullptr, 10) != settings.value().port)
    std::abort();
  // A protocol that passes is one of the two words, or none for nothing.
  if (settings.ok() && settings.value().dialect.has_value() == values[5].empty()) std::abort();
  // A quoted value is one quoted text; past the shown bound, the mark of
  // what was left out follows its closing quote.
  const std::string quoted = util::QuoteValue(text);
  const std::string_view closing =
      text.size() > util::kShownTextBytes
          ? std::string_view(quoted).substr(0, quoted.rfind("\"...[") + 1)
          : std::string_view(quoted);
  if (closing.size() < 2 || closing.front() != '"' || closing.back() != '"') std::abort();
  return 0;
}
