#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// The address with any password in its user part replaced by "***", so that
// an address can be shown in a message. A password may hold any character,
// '/', '?', '#', '@' and ':' included, so the user part is taken to end at
// the first '@' that a host follows; a path or query holding '@' after a
// plain host is left alone.
std::string RedactPassword(std::string_view address);

// Where the password of an address lies (begin, length), if it has one; the
// reading of RedactPassword. An address without "://" is read as a proxy
// address of the default scheme ("user:password@host:port").
std::optional<std::pair<size_t, size_t>> PasswordSpan(std::string_view address);

// Every address inside a free text (libcurl's messages quote addresses)
// with its password replaced by "***".
std::string RedactAddressesIn(std::string_view text);

// The secrets of one request: the passwords of the addresses in play (the
// target, the proxies) and the ones given on their own. Mask() hides them in
// a text that did not come from this program, such as libcurl's description
// of a failure, as a second line behind RedactAddressesIn.
class Secrets {
 public:
  void Add(std::string_view secret);
  // The password of this address, as written and percent-decoded.
  void AddPasswordOf(std::string_view address);
  std::string Mask(std::string_view text) const;

 private:
  std::vector<std::string> secrets_;
};

}  // namespace http
