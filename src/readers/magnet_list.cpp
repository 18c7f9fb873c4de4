/*
 * Splits a body that arrives in chunks into lines and takes at most one magnet link from each. A
 * line cut by a chunk's end waits in a buffer until a later chunk, or the end of the body,
 * completes it. Separate bounds on line length and total size are checked as the chunks come in.
 */
#include "readers/magnet_list.h"

#include <string>
#include <string_view>

#include "util/quantity_text.h"

namespace readers {
namespace {

constexpr size_t kChunkBytes = 16384;

void TakeLink(std::string_view line, std::vector<std::string>& links) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t start = line.find("magnet:?");
  if (start == std::string_view::npos) return;
  const size_t end = line.find_first_of(" \t", start);
  // For "x magnet:?a b", start is 2 and end is 11, so 9 characters are kept.
  links.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
}

util::Error OverlongLine() {
  return util::Error::Of("a line of the magnet list is longer than " +
                         util::SizeText(kMaxLineBytes, util::SizeForm::kExact));
}

}  // namespace

util::Error MagnetLinks(const ReadFunction& read, std::vector<std::string>& links,
                        size_t max_bytes) {
  std::string line;  // the unfinished line; never longer than the limit
  char chunk[kChunkBytes];
  size_t total = 0;
  while (true) {
    util::Result<size_t> got = read(chunk, sizeof chunk);
    if (!got.ok()) return got.error().Wrap("the magnet list was cut short: ");
    if (got.value() == 0) break;
    total += got.value();
    if (total > max_bytes) {
      // This also drops links that were in the list before the call.
      links.clear();
      return util::Error::Of("the magnet list is larger than " +
                             util::SizeText(max_bytes, util::SizeForm::kExact));
    }
    std::string_view rest(chunk, got.value());
    for (size_t newline = rest.find('\n'); newline != std::string_view::npos;
         newline = rest.find('\n')) {
      if (line.size() + newline > kMaxLineBytes) return OverlongLine();
      line.append(rest.substr(0, newline));
      TakeLink(line, links);
      line.clear();
      rest.remove_prefix(newline + 1);
    }
    // The unfinished tail is held to the limit too, so input without newlines cannot grow the
    // buffer past it.
    if (line.size() + rest.size() > kMaxLineBytes) return OverlongLine();
    line.append(rest);
  }
  if (!line.empty()) TakeLink(line, links);
  return util::Error::Ok();
}

}  // namespace readers
