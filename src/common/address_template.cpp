/*
 * Fills a format in one pass from left to right; the search runs over the format alone, so a "%s"
 * inside an argument is copied and not filled.
 */
#include "common/address_template.h"

namespace common {

std::string FillTemplate(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t from = 0;
  // Ends when either side runs out: surplus placeholders stay in the text, and surplus arguments
  // are dropped.
  for (size_t at = format.find("%s"); at != std::string_view::npos && arg != args.end();
       at = format.find("%s", from)) {
    out += format.substr(from, at - from);
    out += *arg++;
    from = at + 2;
  }
  out += format.substr(from);
  return out;
}

}  // namespace common
