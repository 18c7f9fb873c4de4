#pragma once

#include <string>

#include "util/error.h"

namespace http {

// The absolute target of a redirect: its Location field read against the
// address that answered (relative, absolute and protocol-relative forms, dot
// segments removed). The error is the URL parser's reason.
util::Result<std::string> ResolveLocation(const std::string& base, const std::string& location);

}  // namespace http
