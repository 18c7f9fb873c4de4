#pragma once

#include <memory>
#include <string>

#include "util/error.h"

struct Curl_URL;  // libcurl's parsed URL, kept out of this header

namespace http {

// How a host's percent escapes are taken. libcurl's parser decodes the
// escapes of a host it accepts but leaves an invalid one ("%zz") in place and
// accepts the host anyway, which no other parser does.
enum class HostEscapes { kAsLibcurl, kMustDecode };

// An address read by libcurl's own parser, the one a request reads it with, so
// that what is checked here is what would be sent.
class Url {
 public:
  explicit Url(const std::string& text, HostEscapes escapes = HostEscapes::kAsLibcurl);
  ~Url();
  Url(Url&&) noexcept;
  Url& operator=(Url&&) noexcept;

  bool ok() const { return reason_.empty(); }
  // Whether the text was refused only for naming no host ("http://:9091/").
  bool lacks_host() const { return lacks_host_; }
  // The parser's words for why the text was refused; empty when it was read.
  const std::string& reason() const { return reason_; }

  // The parts as the parser gives them back; empty when absent or unread.
  std::string Scheme() const;
  std::string Host() const;
  // The whole address in the parser's normal form; the error is the
  // parser's reason.
  util::Result<std::string> Text() const;

  // Reads `reference` against this address, as a redirect's Location is read:
  // relative, absolute and protocol-relative forms, dot segments removed.
  void Resolve(const std::string& reference);
  // Drops the user name, the password and the fragment: what may be shown to
  // another server.
  void DropCredentialsAndFragment();

 private:
  struct Deleter {
    void operator()(Curl_URL* url) const;
  };
  void Fail(int code);
  std::string Part(int part) const;

  std::unique_ptr<Curl_URL, Deleter> parsed_;
  std::string reason_;
  bool lacks_host_ = false;
};

// The absolute target of a redirect: its Location field read against the
// address that answered (relative, absolute and protocol-relative forms, dot
// segments removed). The error is the URL parser's reason.
util::Result<std::string> ResolveLocation(const std::string& base, const std::string& location);

}  // namespace http
