// The daemon's answer: two bytes of status, eight of the tag sent, then the
// body. Read whole, and as a torrent-get listing of either form, in both
// dialects.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/listing_reader.h"
#include "transmission/answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const long status = 100 + (data[0] | (data[1] << 8)) % 500;
  int64_t tag = 0;
  std::memcpy(&tag, data + 2, sizeof tag);
  const std::string_view body(reinterpret_cast<const char*>(data + 10), size - 10);
  for (const transmission::Dialect dialect :
       {transmission::Dialect::kLegacy, transmission::Dialect::kJsonRpc}) {
    (void)transmission::CheckResponse(dialect, status, body, tag);
    (void)transmission::CheckResponse(dialect, 200, body, 0);

    static constexpr const char* kFields[] = {"name", "hashString", "percentDone", "labels"};
    for (const common::ListingForm form :
         {common::ListingForm::kObjects, common::ListingForm::kTable}) {
      size_t kept = 0;
      common::ListingReader listing(
          kFields, form,
          [&](common::TorrentFields torrent) -> std::optional<std::string> {
            for (const nlohmann::json& field : torrent) kept += field.is_discarded() ? 0 : 1;
            return std::nullopt;
          },
          [&] { kept = 0; });
      if (!transmission::CheckResponse(dialect, 200, body, 0, listing)) (void)listing.Verdict();
    }
  }
  return 0;
}
