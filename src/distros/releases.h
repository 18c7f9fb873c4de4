#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "readers/release_shape.h"

namespace distros {

using readers::ReleaseForm;
using readers::ReleaseOrder;
using readers::ReleaseRest;
using readers::ReleaseShape;

// Where a distribution names its releases, and what a release there takes
// to count: one of a few kinds, each read by one function
// (newest_release.cpp).

// A directory listing: each link's target is an entry, and the newest
// release they name is the newest.
struct ListedReleases {};

inline constexpr size_t kMaxReleasesTried = 6;

// A directory listing of release folders, each made before its images: a
// release counts once its pages (the row's index links) link a torrent of
// it. The newest releases are tried in turn, at most kMaxReleasesTried of
// them. `current_folders` (templates filled with the origin) list the
// images of the current release, for a distribution whose listing names a
// release in development under its final names: the first of them that is
// there is read. The release their image names carry is the latest, and a
// line's newest (from the listing) is older.
struct ReleasesWithTorrents {
  std::span<const char* const> current_folders = {};
};

// A directory listing of folders that carry their own date, a day or two
// after that of the images in them: the release is the date that the
// torrent names in the newest folder carry.
struct NewestFolderDate {};

// A release feed: its "tag_name" is the one entry.
struct FeedTag {};

// A release list: its "latest_version", and for a line its available
// releases (the latest may already be of a newer line).
struct ListLatest {};

using ReleaseIndex =
    std::variant<ListedReleases, ReleasesWithTorrents, NewestFolderDate, FeedTag, ListLatest>;

// What a distribution's own files say about its releases: where its release
// index lies (after its origin) and which of its entries are releases, how
// its torrent names carry their release, and how its releases compare.
struct Releases {
  ReleaseIndex index = ListedReleases{};
  std::string_view index_path = {};
  std::span<const ReleaseShape> index_entries = {};
  // Entries of the right shape that are no release to take.
  std::span<const std::string_view> not_releases = {};
  std::span<const ReleaseShape> in_names = {};
  ReleaseOrder order = ReleaseOrder::kNumeric;
  // Lines that came before every other though their numbers are higher,
  // oldest first: a release of one of them is older than any of the rest.
  std::span<const std::string_view> first_lines = {};
};

}  // namespace distros
