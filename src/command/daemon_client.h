#pragma once

#include "http/environment.h"
#include "transmission/client.h"
#include "util/error.h"

namespace command {

// Reads the TX_RPC_ settings and creates the daemon client; sends nothing.
util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env);

}  // namespace command
