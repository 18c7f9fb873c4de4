#pragma once

#include <curl/curl.h>

#include "http/environment.h"

namespace http {

// Verifies the server's certificate and name against the system's roots,
// which SSL_CERT_FILE and SSL_CERT_DIR replace where set, as for other TLS
// clients. There is deliberately no way to turn verification off.
void ApplyTrust(CURL* handle, const EnvLookup& env);

}  // namespace http
