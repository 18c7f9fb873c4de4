// The JSON release list: its latest version, its available releases, and the
// torrent of a release.
#include <cstdint>
#include <string_view>

#include "readers/release_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kList = "https://list.test/api/v1/releng/releases/";
  auto latest = readers::LatestVersion(body, kList);
  if (!latest.ok()) return 0;
  (void)readers::AvailableVersions(body, kList);
  (void)readers::TorrentOfRelease(body, kList, latest.value().value_or("2025.11.01"),
                                  "https://list.test");
  return 0;
}
