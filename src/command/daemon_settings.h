#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/environment.h"
#include "transmission/endpoint.h"
#include "util/error.h"

namespace command {

// Whether a bad setting's error starts with the variable's name
// ("TX_RPC_PORT: unsigned number: parsing "": invalid syntax"). add and
// remove keep the conversion's words alone, as they always have.
enum class SettingNames { kOmitted, kShown };

// The daemon's address and login from TX_RPC_URL, TX_RPC_USER, TX_RPC_PASS,
// TX_RPC_PORT and TX_RPC_USE_HTTPS, and the protocol from TX_RPC_PROTOCOL
// ("legacy", "jsonrpc", or empty: as the daemon offers), read in that order,
// stopping at the first bad value. A port of 0 and the members no variable
// sets keep the client's defaults.
util::Result<transmission::Endpoint> ReadDaemonSettings(
    const http::EnvLookup& env, SettingNames names = SettingNames::kOmitted);

// The variables above, a line each in the order they are read: the name,
// then what it holds, in columns.
std::string SettingsUsage();

}  // namespace command
