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

// Compares whole strings, so excluding "10" still lets "10.1" through.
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
        readers::ReleaseWithinLine(*release, line) &&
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
    // Skipping equal releases too is what makes repeated calls move on: with 10.1, 10.0, 10.0 and
    // 9.3, and `below` at 10.0, the answer is 9.3 and not the second 10.0.
    if (below != nullptr && distro.CompareReleases(one.release, below->release) >= 0) continue;
    // The strict comparison keeps the earliest entry when several name the same release.
    if (newest == nullptr || distro.CompareReleases(one.release, newest->release) > 0)
      newest = &one;
  }
  return newest;
}

}  // namespace

std::optional<std::string> NewestAmong(const Distro& distro, std::span<const std::string> entries,
                                       std::string_view line) {
  // NewestBelow returns a pointer into this vector, so the vector must stay alive and unchanged
  // while the pointer is used; the caller gets a copy of the release.
  const std::vector<IndexRelease> releases = IndexReleases(distro, entries, line);
  const IndexRelease* newest = NewestBelow(distro, releases);
  if (newest == nullptr) return std::nullopt;
  return newest->release;
}

namespace {

// An empty line means that all releases were considered, so the message then mentions no line.
util::Error NoReleaseFound(const std::string& address, std::string_view line) {
  if (line.empty())
    return util::Error::Of(
        http::ClientErrorText("Get", address, "no release found in the release index"));
  return util::Error::Of(http::ClientErrorText(
      "Get", address,
      "no release of line " + util::Printable(line) + " found in the release index"));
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
    std::optional<std::string> in_name = readers::ReadRelease(distro.releases.in_names, file);
    if (in_name && (!newest || distro.CompareReleases(*in_name, *newest) > 0))
      newest = std::move(in_name);
  }
  return newest;
}

// The release the images of the current release's folder carry: the first
// of the folders that is there. None without them.
util::Result<std::optional<std::string>> CurrentRelease(const Distro& distro,
                                                        std::span<const char* const> folders) {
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

// The release index of one reading: the row's, at its address, and the
// line asked for.
struct Index {
  const Distro& distro;
  std::string address;
  std::string_view line;
};

// What an index names as the newest release within the line, or none.
using Newest = util::Result<std::optional<Latest>>;

std::optional<Latest> Released(std::optional<std::string> release) {
  if (!release) return std::nullopt;
  return Latest{.release = std::move(*release)};
}

// The link targets of a listing index.
util::Result<std::vector<std::string>> ListingOf(const Index& index) {
  util::Result<std::string> html = readers::GetBody(index.address, index.distro.request_headers);
  if (!html.ok()) return html.error();
  return readers::ListingEntries(std::move(html.value()), index.address);
}

Newest NewestOf(const ListedReleases&, const Index& index) {
  util::Result<std::vector<std::string>> entries = ListingOf(index);
  if (!entries.ok()) return entries.error();
  return Released(NewestAmong(index.distro, entries.value(), index.line));
}

// The current release, where the row has folders for it, is the latest; a
// line of older releases has its newest in the listing, below it. Of the
// newest few there, the newest whose pages link a torrent of it, with what
// they link.
Newest NewestOf(const ReleasesWithTorrents& kind, const Index& index) {
  const Distro& distro = index.distro;
  util::Result<std::optional<std::string>> current = CurrentRelease(distro, kind.current_folders);
  if (!current.ok()) return current.error();
  if (current.value() && readers::ReleaseWithinLine(*current.value(), index.line))
    return Released(std::move(current.value()));
  util::Result<std::vector<std::string>> entries = ListingOf(index);
  if (!entries.ok()) return entries.error();
  const std::vector<IndexRelease> releases =
      IndexReleases(distro, entries.value(), index.line, current.value());
  const IndexRelease* release = NewestBelow(distro, releases);
  for (size_t tried = 0; release != nullptr && tried < kMaxReleasesTried; ++tried) {
    util::Result<std::optional<FoundLinks>> linked = LinkedTorrentsOf(distro, release->release);
    if (!linked.ok()) return linked.error();
    if (linked.value())
      return std::optional<Latest>(
          Latest{.release = release->release, .torrents = std::move(linked.value())});
    release = NewestBelow(distro, releases, release);
  }
  return std::optional<Latest>();
}

// The date the torrent names of the newest folder of the listing carry.
Newest NewestOf(const NewestFolderDate&, const Index& index) {
  util::Result<std::vector<std::string>> entries = ListingOf(index);
  if (!entries.ok()) return entries.error();
  const std::vector<IndexRelease> releases =
      IndexReleases(index.distro, entries.value(), index.line);
  const IndexRelease* newest = NewestBelow(index.distro, releases);
  if (newest == nullptr) return std::optional<Latest>();
  const std::string page = index.address + newest->entry;
  util::Result<std::optional<std::string>> date = NewestInFolder(index.distro, page);
  if (!date.ok()) return date.error();
  if (!date.value())
    return util::Error::Of(
        http::ClientErrorText("Get", page, "no dated image found in the newest folder"));
  return Released(std::move(date.value()));
}

// An entry of its own, or none.
std::vector<std::string> EntriesOf(std::optional<std::string> entry) {
  std::vector<std::string> entries;
  if (entry) entries.push_back(std::move(*entry));
  return entries;
}

Newest NewestOf(const FeedTag&, const Index& index) {
  util::Result<std::string> text = readers::GetBody(index.address, index.distro.request_headers);
  if (!text.ok()) return text.error();
  util::Result<std::optional<std::string>> tag = readers::ReleaseTag(text.value(), index.address);
  if (!tag.ok()) return tag.error();
  return Released(NewestAmong(index.distro, EntriesOf(std::move(tag.value())), index.line));
}

Newest NewestOf(const ListLatest&, const Index& index) {
  util::Result<std::string> text = readers::GetBody(index.address, index.distro.request_headers);
  if (!text.ok()) return text.error();
  util::Result<std::optional<std::string>> latest =
      readers::LatestVersion(text.value(), index.address);
  if (!latest.ok()) return latest.error();
  std::vector<std::string> entries = EntriesOf(std::move(latest.value()));
  if (!index.line.empty()) {
    util::Result<std::vector<std::string>> available =
        readers::AvailableVersions(text.value(), index.address);
    if (!available.ok()) return available.error();
    for (std::string& version : available.value()) entries.push_back(std::move(version));
  }
  return Released(NewestAmong(index.distro, entries, index.line));
}

}  // namespace

util::Result<Latest> NewestRelease(const Distro& distro, std::string_view line) {
  const Index index{.distro = distro, .address = distro.ReleaseIndexAddress(), .line = line};
  Newest newest =
      std::visit([&](const auto& kind) { return NewestOf(kind, index); }, distro.releases.index);
  if (!newest.ok()) return newest.error();
  if (newest.value()) return std::move(*newest.value());
  return NoReleaseFound(index.address, line);
}

}  // namespace distros
