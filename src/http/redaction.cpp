#include "http/redaction.h"

#include <algorithm>
#include <cctype>

#include "http/percent_decoding.h"

namespace http {
namespace {

// A masked secret shorter than this is a part of ordinary words of libcurl's
// messages ("port", "ms"): hiding it would garble every message and hide
// nothing a guess would not find. Addresses are redacted whatever the length.
constexpr size_t kMinMaskedLength = 4;

constexpr std::string_view kAuthorityEnd = "/?#";

size_t EndOfHost(std::string_view address, size_t from) {
  const size_t end = address.find_first_of(kAuthorityEnd, from);
  return end == std::string_view::npos ? address.size() : end;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Whether the text reads as "host", "host:port" or "[v6]:port" with no user
// part: no '@', and a port of digits only.
bool LooksLikeHost(std::string_view text) {
  if (text.find('@') != std::string_view::npos) return false;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = text.substr(close + 1);
    return rest.empty() || (rest.front() == ':' && AllDigits(rest.substr(1)));
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return true;
  return AllDigits(text.substr(colon + 1));
}

// The end of the user part: the first '@' followed by a host, or the last
// '@' when none is (so that too much is hidden rather than too little).
size_t UserPartEnd(std::string_view address, size_t authority) {
  size_t last = std::string_view::npos;
  for (size_t at = address.find('@', authority); at != std::string_view::npos;
       at = address.find('@', at + 1)) {
    if (LooksLikeHost(address.substr(at + 1, EndOfHost(address, at + 1) - at - 1))) return at;
    last = at;
  }
  return last;
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Characters that end an address quoted inside a text.
bool EndsQuotedAddress(char c) {
  return c == '\'' || c == '"' || c == '`' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::pair<size_t, size_t>> PasswordSpan(std::string_view address) {
  const size_t scheme_end = address.find("://");
  const size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  if (address.find('@', authority) == std::string_view::npos) return std::nullopt;
  // Read as a URL parser reads it first: a plain host before the path.
  if (LooksLikeHost(address.substr(authority, EndOfHost(address, authority) - authority)))
    return std::nullopt;
  const size_t at = UserPartEnd(address, authority);
  const size_t colon = address.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return std::nullopt;
  return std::make_pair(colon + 1, at - colon - 1);
}

std::string RedactPassword(std::string_view address) {
  const auto span = PasswordSpan(address);
  if (!span) return std::string(address);
  std::string redacted(address.substr(0, span->first));
  redacted += "***";
  redacted += address.substr(span->first + span->second);
  return redacted;
}

std::string RedactAddressesIn(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos;
       mark = text.find("://", mark + 3)) {
    if (mark < copied) continue;
    size_t begin = mark;
    while (begin > copied && IsSchemeChar(text[begin - 1])) --begin;
    size_t end = mark + 3;
    while (end < text.size() && !EndsQuotedAddress(text[end])) ++end;
    out += text.substr(copied, begin - copied);
    out += RedactPassword(text.substr(begin, end - begin));
    copied = end;
  }
  out += text.substr(copied);
  return out;
}

void Secrets::Add(std::string_view secret) {
  if (secret.empty()) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
  // Longest first, so that a secret holding another is hidden whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void Secrets::AddPasswordOf(std::string_view address) {
  const auto span = PasswordSpan(address);
  if (!span) return;
  const std::string_view password = address.substr(span->first, span->second);
  Add(password);
  Add(PercentDecoded(password));
}

std::string Secrets::Mask(std::string_view text) const {
  std::string masked = RedactAddressesIn(text);
  for (const std::string& secret : secrets_) {
    if (secret.size() < kMinMaskedLength) continue;
    for (size_t at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at + 3))
      masked.replace(at, secret.size(), "***");
  }
  return masked;
}

}  // namespace http
