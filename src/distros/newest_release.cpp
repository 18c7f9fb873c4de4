#include "distros/newest_release.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/address_template.h"
#include "distros/sources.h"
#include "http/client_error.h"
#include "readers/get_response.h"
#include "readers/index_entry.h"
#include "readers/release_feed.h"
#include "readers/release_list.h"
#include "util/text_escape.h"

namespace distros {
namespace {

// The entries of the index: a listing's link targets, a feed's tag, or a
// list's latest version (and for a line, the list's available releases: the
// latest may already be of a newer line).
util::Result<std::vector<std::string>> ReadIndex(const Distro& distro, const std::string& address,
                                                 std::string_view line) {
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
  if (distro.releases.index_kind != IndexKind::kListLatest || line.empty()) return entries;
  util::Result<std::vector<std::string>> available =
      readers::AvailableVersions(text.value(), address);
  if (!available.ok()) return available.error();
  for (std::string& version : available.value()) entries.push_back(std::move(version));
  return entries;
}

bool IsNoRelease(const Releases& releases, std::string_view release) {
  return std::find(releases.not_releases.begin(), releases.not_releases.end(), release) !=
         releases.not_releases.end();
}

// A release the index names, and the entry that names it.
struct IndexRelease {
  std::string release;
  std::string entry;
};

// The releases the index's entries name within the line, in page order;
// with a ceiling, only those older than it.
std::vector<IndexRelease> IndexReleases(const Distro& distro, std::span<const std::string> entries,
                                        std::string_view line,
                                        const std::optional<std::string>& ceiling = {}) {
  std::vector<IndexRelease> releases;
  for (const std::string& entry : entries) {
    std::optional<std::string> release = readers::ReadRelease(distro.releases.index_entries, entry);
    if (release && !IsNoRelease(distro.releases, *release) &&
        distro.ReleaseWithinLine(*release, line) &&
        (!ceiling || distro.CompareReleases(*release, *ceiling) < 0))
      releases.push_back({std::move(*release), entry});
  }
  return releases;
}

// The newest of `releases` older than `below` (none: of all), the first
// entry that names it; nullptr when there is none. A pass over the page:
// an index may hold many thousands of entries.
const IndexRelease* NewestBelow(const Distro& distro, const std::vector<IndexRelease>& releases,
                                const IndexRelease* below = nullptr) {
  const IndexRelease* newest = nullptr;
  for (const IndexRelease& one : releases) {
    if (below != nullptr && distro.CompareReleases(one.release, below->release) >= 0) continue;
    if (newest == nullptr || distro.CompareReleases(one.release, newest->release) > 0)
      newest = &one;
  }
  return newest;
}

}  // namespace

std::optional<std::string> NewestAmong(const Distro& distro, std::span<const std::string> entries,
                                       std::string_view line) {
  const std::vector<IndexRelease> releases = IndexReleases(distro, entries, line);
  const IndexRelease* newest = NewestBelow(distro, releases);
  if (newest == nullptr) return std::nullopt;
  return newest->release;
}

namespace {

util::Error NoReleaseFound(const std::string& address, std::string_view line) {
  if (line.empty())
    return util::Error::Of(
        http::ClientErrorText("Get", address, "no release found in the release index"));
  return util::Error::Of(http::ClientErrorText(
      "Get", address,
      "no release of line " + util::Printable(line) + " found in the release index"));
}

// The newest release whose pages link a torrent of it, of the newest few
// older than the ceiling.
util::Result<std::optional<std::string>> NewestWithTorrents(
    const Distro& distro, std::span<const std::string> entries, std::string_view line,
    const std::optional<std::string>& ceiling) {
  const std::vector<IndexRelease> releases = IndexReleases(distro, entries, line, ceiling);
  const IndexRelease* release = NewestBelow(distro, releases);
  for (size_t tried = 0; release != nullptr && tried < kMaxReleasesTried; ++tried) {
    util::Result<bool> linked = LinksTorrentOf(distro, release->release);
    if (!linked.ok()) return linked.error();
    if (linked.value()) return std::optional<std::string>(release->release);
    release = NewestBelow(distro, releases, release);
  }
  return std::optional<std::string>();
}

// The newest release that the names of the files a listing page lists
// carry, or none; the page's fetch and read errors as they are.
util::Result<std::optional<std::string>> NewestInFolder(const Distro& distro,
                                                        const std::string& page) {
  util::Result<std::string> html = readers::GetBody(page, distro.request_headers);
  if (!html.ok()) return html.error();
  util::Result<std::vector<std::string>> files =
      readers::ListingEntries(std::move(html.value()), page);
  if (!files.ok()) return files.error();
  std::optional<std::string> newest;
  for (const std::string& file : files.value()) {
    std::optional<std::string> in_name = distro.ReleaseInName(file);
    if (in_name && (!newest || distro.CompareReleases(*in_name, *newest) > 0))
      newest = std::move(in_name);
  }
  return newest;
}

// The date the torrent names of the newest folder of the index carry.
util::Result<std::optional<std::string>> DateOfNewestFolder(const Distro& distro,
                                                            std::span<const std::string> entries,
                                                            const std::string& address,
                                                            std::string_view line) {
  const std::vector<IndexRelease> releases = IndexReleases(distro, entries, line);
  const IndexRelease* newest = NewestBelow(distro, releases);
  if (newest == nullptr) return std::optional<std::string>();
  const std::string page = address + newest->entry;
  util::Result<std::optional<std::string>> date = NewestInFolder(distro, page);
  if (date.ok() && !date.value())
    return util::Error::Of(
        http::ClientErrorText("Get", page, "no dated image found in the newest folder"));
  return date;
}

// The release the images of the current release's folder carry: the first
// of the row's current folders that is there. None for a row without them.
util::Result<std::optional<std::string>> CurrentRelease(const Distro& distro) {
  const std::span<const char* const> folders = distro.releases.current_folders;
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string folder = common::FillTemplate(folders[i], {distro.origin});
    util::Result<std::optional<std::string>> current = NewestInFolder(distro, folder);
    if (!current.ok() && current.error().kind() == util::ErrorKind::kNotFound &&
        i + 1 < folders.size())
      continue;
    if (current.ok() && !current.value())
      return util::Error::Of(http::ClientErrorText(
          "Get", folder, "no image of a release found in the current release's folder"));
    return current;
  }
  return std::optional<std::string>();
}

}  // namespace

util::Result<std::string> NewestRelease(const Distro& distro, std::string_view line) {
  // The current release is the latest; a line of older releases has its
  // newest in the index, below it.
  util::Result<std::optional<std::string>> current = CurrentRelease(distro);
  if (!current.ok()) return current.error();
  if (current.value() && distro.ReleaseWithinLine(*current.value(), line))
    return std::move(*current.value());
  const std::string address = distro.ReleaseIndexAddress();
  util::Result<std::vector<std::string>> entries = ReadIndex(distro, address, line);
  if (!entries.ok()) return entries.error();
  util::Result<std::optional<std::string>> newest =
      distro.releases.check == IndexCheck::kPagesLinkTorrent
          ? NewestWithTorrents(distro, entries.value(), line, current.value())
      : distro.releases.check == IndexCheck::kDateOfNewestFolder
          ? DateOfNewestFolder(distro, entries.value(), address, line)
          : NewestAmong(distro, entries.value(), line);
  if (!newest.ok()) return newest.error();
  if (newest.value()) return std::move(*newest.value());
  return NoReleaseFound(address, line);
}

}  // namespace distros
