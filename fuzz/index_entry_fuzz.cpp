// Index entries: a link target judged against the page it is on, and, for
// a small input, the whole page read as a directory listing. An entry is
// never empty and never holds a "/" but a directory's last one, nor a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "readers/index_entry.h"

namespace {

constexpr const char* kPage = "https://mirror.test/pub/rocky/";

void CheckEntry(const std::string& entry) {
  if (entry.empty() || entry.find('\0') != std::string::npos) std::abort();
  const size_t slash = entry.find('/');
  if (slash != std::string::npos && slash != entry.size() - 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const readers::ListingPage page(kPage);
  if (const auto entry = page.EntryOf(input)) CheckEntry(*entry);
  // The parse has a fuzz target of its own; a small page here is enough to
  // join the two readers.
  if (size > 4096) return 0;
  auto entries = readers::ListingEntries(std::string(input), kPage);
  if (entries.ok())
    for (const std::string& entry : entries.value()) CheckEntry(entry);
  return 0;
}
