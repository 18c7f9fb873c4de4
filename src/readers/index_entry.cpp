/*
 * Turns the links of a directory listing into entry names. The page's address is first reduced to
 * a lower-case host and a directory prefix, and each link target is resolved against that address
 * and tested against both. The name itself comes from the target as written, not from the resolved
 * address. Refused links are skipped, but a failed parse discards the whole list.
 */
#include "readers/index_entry.h"

#include "http/client_error.h"
#include "http/percent_decoding.h"
#include "http/url.h"

namespace readers {
namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The last segment of a target's path as written, a trailing "/" kept.
std::string_view LastSegment(std::string_view path) {
  const bool directory = path.ends_with('/');
  const std::string_view bare = directory ? path.substr(0, path.size() - 1) : path;
  const size_t slash = bare.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // Cut from the full path, so the slash stays: "pub/iso/" has its inner slash at 3 and gives
  // "iso/".
  return path.substr(start);
}

}  // namespace

ListingPage::ListingPage(const std::string& address) : address_(address) {
  const http::Url page(address);
  host_ = AsciiLower(page.Host());
  util::Result<std::string> text = page.Text();
  if (text.ok()) directory_ = text.value().substr(0, text.value().rfind('/') + 1);
}

std::optional<std::string> ListingPage::EntryOf(std::string_view target) const {
  target = target.substr(0, target.find('#'));
  if (target.empty() || target.find('?') != std::string_view::npos) return std::nullopt;
  util::Result<std::string> resolved = http::ResolveLocation(address_, std::string(target));
  if (!resolved.ok() || directory_.starts_with(resolved.value())) return std::nullopt;
  if (AsciiLower(http::Url(resolved.value()).Host()) != host_) return std::nullopt;
  const std::string_view segment = LastSegment(target);
  const bool directory = segment.ends_with('/');
  std::string entry =
      http::PercentDecoded(directory ? segment.substr(0, segment.size() - 1) : segment);
  // Tested after decoding, so an encoded slash counts too; the explicit length 2 keeps the NUL in
  // the searched set.
  if (entry.empty() || entry == "." || entry == ".." ||
      entry.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return std::nullopt;
  if (directory) entry += '/';
  return entry;
}

util::Result<std::vector<std::string>> ListingEntries(std::string html, const std::string& address,
                                                      const readers::ParseBudget& budget) {
  const ListingPage page(address);
  std::vector<std::string> entries;
  if (util::Error failed = readers::ForEachLink(
          std::move(html),
          [&](const readers::Link& link) {
            if (std::optional<std::string> entry = page.EntryOf(link.target))
              entries.push_back(std::move(*entry));
          },
          budget))
    return util::Error::Of(http::ClientErrorText("Get", address, failed.message()));
  return entries;
}

}  // namespace readers
