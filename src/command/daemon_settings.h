#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/environment.h"
#include "transmission/endpoint.h"
#include "util/error.h"

namespace command {

// The daemon's address and login from TX_RPC_URL, TX_RPC_USER, TX_RPC_PASS,
// TX_RPC_PORT and TX_RPC_USE_HTTPS, read in that order, stopping at the first
// bad value. A port of 0 and the members no variable sets keep the client's
// defaults.
util::Result<transmission::Endpoint> ReadDaemonSettings(const http::EnvLookup& env);

}  // namespace command
