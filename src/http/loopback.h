#pragma once

#include <string>
#include <string_view>

namespace http {

// Where a host as a URL names it connects on this machine itself, with no
// lookup: "localhost" or a name under it (which libcurl answers itself), an
// address of 127.0.0.0/8 in any form libcurl reads (dotted, shortened, hex,
// octal, one number), "::1" in any spelling, the unspecified addresses
// (which Linux connects to this machine) and the IPv4-mapped forms of these;
// one trailing dot (the root of the name) changes none of them. The answer is
// the host libcurl is to connect to instead, a name it resolves itself or an
// address ("localhost", "127.0.0.1", "[::1]"); empty for any other host.
std::string LoopbackTarget(std::string_view host);

// Whether the host connects to this machine itself (above), which is never
// reached through a proxy.
bool IsLoopbackHost(std::string_view host);

}  // namespace http
