#include "distros/newest_release.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "http/client_error.h"
#include "readers/get_response.h"
#include "readers/index_entry.h"
#include "readers/release_feed.h"
#include "readers/release_list.h"
#include "util/text_escape.h"

namespace distros {
namespace {

// The entries of the index: a listing's link targets, a feed's tag, or a
// list's latest version.
util::Result<std::vector<std::string>> ReadIndex(const Distro& distro, const std::string& address) {
  util::Result<std::string> text = readers::GetBody(address, distro.request_headers);
  if (!text.ok()) return text.error();
  if (distro.releases.index_kind == IndexKind::kListing)
    return readers::ListingEntries(std::move(text.value()), address);
  util::Result<std::optional<std::string>> tag =
      distro.releases.index_kind == IndexKind::kFeedTag
          ? readers::ReleaseTag(text.value(), address)
          : readers::LatestVersion(text.value(), address);
  if (!tag.ok()) return tag.error();
  std::vector<std::string> entries;
  if (tag.value()) entries.push_back(std::move(*tag.value()));
  return entries;
}

bool IsNoRelease(const Releases& releases, std::string_view release) {
  return std::find(releases.not_releases.begin(), releases.not_releases.end(), release) !=
         releases.not_releases.end();
}

}  // namespace

std::optional<std::string> NewestAmong(const Distro& distro, std::span<const std::string> entries,
                                       std::string_view line) {
  std::optional<std::string> newest;
  for (const std::string& entry : entries) {
    std::optional<std::string> release = readers::ReadRelease(distro.releases.index_entries, entry);
    if (!release || IsNoRelease(distro.releases, *release) ||
        !distro.ReleaseWithinLine(*release, line))
      continue;
    if (!newest || distro.CompareReleases(*release, *newest) > 0) newest = std::move(release);
  }
  return newest;
}

util::Result<std::string> NewestRelease(const Distro& distro, std::string_view line) {
  const std::string address = distro.ReleaseIndexAddress();
  util::Result<std::vector<std::string>> entries = ReadIndex(distro, address);
  if (!entries.ok()) return entries.error();
  std::optional<std::string> newest = NewestAmong(distro, entries.value(), line);
  if (newest) return std::move(*newest);
  if (line.empty())
    return util::Error::Of(
        http::ClientErrorText("Get", address, "no release found in the release index"));
  return util::Error::Of(http::ClientErrorText(
      "Get", address,
      "no release of line " + util::Printable(line) + " found in the release index"));
}

}  // namespace distros
