#pragma once

#include "command/daemon_settings.h"
#include "http/environment.h"
#include "transmission/client.h"
#include "util/error.h"

namespace command {

// Reads the TX_RPC_ settings and creates the daemon client; sends nothing.
// `names` says whether a bad setting's error names its variable.
util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env,
                                                    SettingNames names = SettingNames::kOmitted);

}  // namespace command
