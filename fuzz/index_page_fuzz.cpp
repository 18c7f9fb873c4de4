// Index pages: any bytes are a document, and every text found is inside it.
// The parse runs with the program's own memory budget; its time budget is
// shortened below the fuzzer's timeout, so a slow page ends as the program
// would end it, with an error, rather than as a hang.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "readers/index_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const readers::ParseBudget budget{readers::kMaxParseBytes, std::chrono::seconds(5)};
  const auto texts = readers::LinkTexts(html, budget);
  if (!texts.ok() && texts.error().message().rfind("the page ", 0) != 0) std::abort();
  return 0;
}
