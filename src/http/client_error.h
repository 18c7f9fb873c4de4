#pragma once

#include <string>
#include <string_view>

#include "http/redaction.h"

namespace http {

// A cause from outside (libcurl's words) made fit for a message: passwords
// hidden, unprintable characters escaped.
std::string ShownCause(std::string_view cause, const Secrets& secrets);

// An address as a message shows it: password hidden, unprintable characters
// escaped.
std::string ShownAddress(std::string_view address);

// `METHOD "ADDRESS": CAUSE`, the HTTP client's error text, with the address
// shown as ShownAddress does. The cause is the caller's, already fit to show.
std::string ClientErrorText(std::string_view method, std::string_view address,
                            std::string_view cause);

}  // namespace http
