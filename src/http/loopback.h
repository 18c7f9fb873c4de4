#pragma once

#include <string_view>

namespace http {

// Whether a host as a URL names it ("localhost", an address of 127.0.0.0/8,
// "[::1]" or "::1", IPv4-mapped forms included) is this machine itself, which
// is never reached through a proxy.
bool IsLoopbackHost(std::string_view host);

}  // namespace http
