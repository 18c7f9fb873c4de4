// The torrent-file check: any bytes, read without a crash, a hang or a
// read past them; a dictionary must open what it takes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "readers/torrent_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (readers::IsTorrentFile(bytes) && (bytes.front() != 'd' || bytes.back() != 'e')) std::abort();
  return 0;
}
