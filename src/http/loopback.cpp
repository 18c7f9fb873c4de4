#include "http/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "http/url.h"

namespace http {
namespace {

constexpr std::string_view kLocalhost = "localhost";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// libcurl connects "localhost" and every name under it to this machine
// without asking the resolver.
bool IsLocalhostName(std::string_view host) {
  if (host.size() < kLocalhost.size()) return false;
  const size_t tail = host.size() - kLocalhost.size();
  return EqualsIgnoringCase(host.substr(tail), kLocalhost) && (tail == 0 || host[tail - 1] == '.');
}

bool IsThisMachine(const in_addr& address) {
  const uint32_t host_order = ntohl(address.s_addr);
  return (host_order >> 24) == 127 || host_order == INADDR_ANY;
}

bool IsThisMachine(const in6_addr& address) {
  if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address)) return true;
  if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
  in_addr mapped{};
  std::memcpy(&mapped, &address.s6_addr[12], sizeof mapped);
  return IsThisMachine(mapped);
}

// An IPv4 address in any form libcurl's URL parser reads ("127.1", "0x7f.1",
// "2130706433"), as the dotted quad that parser makes of it.
std::string AsDottedQuad(std::string_view host) {
  // Only the characters of those forms, so nothing in the text ends the host.
  if (host.empty() || host.find_first_not_of("0123456789abcdefxABCDEFX.") != std::string::npos)
    return "";
  return Url("http://" + std::string(host) + "/").Host();
}

std::string Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return std::string(host);
}

}  // namespace

std::string LoopbackTarget(std::string_view host) {
  // "name." is the name itself, written from the root.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (IsLocalhostName(host)) return std::string(kLocalhost);
  const std::string bare = Unbracketed(host);
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return IsThisMachine(v6) ? "[" + bare + "]" : "";
  const std::string dotted = AsDottedQuad(host);
  in_addr v4{};
  if (inet_pton(AF_INET, dotted.c_str(), &v4) == 1 && IsThisMachine(v4)) return dotted;
  return "";
}

bool IsLoopbackHost(std::string_view host) { return !LoopbackTarget(host).empty(); }

}  // namespace http
