// The magnet list, handed out in pieces whose size the first byte chooses.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http/limits.h"
#include "readers/magnet_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> links;
  const util::Error unread = readers::MagnetLinks(
      [&](char* buffer, size_t room) {
        const size_t n = std::min({piece, room, rest.size()});
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return util::Result<size_t>(n);
      },
      links, http::kMaxBodySize);
  // Only an overlong line can stop a reader that never fails.
  if (unread && unread.message().find("longer than") == std::string::npos) std::abort();
  for (const std::string& link : links) {
    if (link.rfind("magnet:?", 0) != 0) std::abort();
    if (link.find_first_of(" \t\n") != std::string::npos) std::abort();
  }
  return 0;
}
