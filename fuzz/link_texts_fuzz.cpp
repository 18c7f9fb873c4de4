// Index pages: any bytes are a document, and every text found is inside it.
#include <cstdint>
#include <string_view>

#include "distros/index_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  (void)index_page::LinkTexts(html);
  return 0;
}
