// The release feed: decoded, then each asset's address taken at its turn.
#include <cstdint>
#include <string_view>

#include "readers/release_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto urls = readers::DownloadUrls(body, "https://feed.test/latest", 1025);
  if (!urls.ok()) return 0;
  for (size_t i = 0; i < urls.value().kept.size(); ++i)
    if (!readers::AddressOf(urls.value().kept[i], i + 1).ok()) break;
  return 0;
}
