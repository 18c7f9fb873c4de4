#include "common/torrent_address.h"

#include <array>

namespace common {
namespace {

constexpr std::string_view kMagnetPrefix = "magnet:?";
constexpr std::array<std::string_view, 2> kWebPrefixes = {"http://", "https://"};

// The authority after "scheme://" must name a host: "http:///x" has none.
bool StartsWithHost(std::string_view rest) {
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

}  // namespace

bool IsRemoteTorrentAddress(std::string_view address) {
  if (address.starts_with(kMagnetPrefix)) return true;
  for (std::string_view prefix : kWebPrefixes) {
    if (address.starts_with(prefix)) return StartsWithHost(address.substr(prefix.size()));
  }
  return false;
}

}  // namespace common
