/*
 * Builds the whole listing in the catalog's order and writes it in one call, whose result becomes
 * the ending.
 */
#include "command/list.h"

#include "distros/catalog.h"
#include "util/standard_streams.h"

namespace command {

Ending RunList(const std::vector<std::string>&) {
  std::string text = "Supported distributions:\n";
  for (const distros::Distro& distro : distros::Catalog()) {
    text += "* ";
    text += distro.word;
    text += '\n';
  }
  return util::WriteStandardOutput(text);
}

}  // namespace command
