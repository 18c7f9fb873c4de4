// The daemon's answer: two bytes of status, eight of the tag sent, then the
// body.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "transmission/answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const long status = 100 + (data[0] | (data[1] << 8)) % 500;
  int64_t tag = 0;
  std::memcpy(&tag, data + 2, sizeof tag);
  const std::string_view body(reinterpret_cast<const char*>(data + 10), size - 10);
  nlohmann::json arguments;
  (void)transmission::CheckResponse(status, body, tag, arguments);
  (void)transmission::CheckResponse(200, body, 0, arguments);
  return 0;
}
