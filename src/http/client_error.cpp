/*
 * Builds the client's error texts from an address and a cause, with passwords hidden and
 * unprintable characters escaped.
 */
#include "http/client_error.h"

#include "util/text_escape.h"

namespace http {

std::string ShownCause(std::string_view cause, const Secrets& secrets) {
  // Masking comes first, since escaping could change a secret's characters so that it no longer
  // matched.
  return util::Printable(secrets.Mask(cause));
}

std::string ShownAddress(std::string_view address) {
  return util::Printable(RedactPassword(address));
}

std::string ClientErrorText(std::string_view method, std::string_view address,
                            std::string_view cause) {
  std::string text(method);
  text += " \"";
  text += ShownAddress(address);
  text += "\": ";
  text += cause;
  return text;
}

}  // namespace http
