#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "readers/release_shape.h"

namespace distros {

using readers::ReleaseForm;
using readers::ReleaseOrder;
using readers::ReleaseRest;
using readers::ReleaseShape;

// Where a distribution names its releases.
enum class IndexKind {
  kListing,     // a directory listing: each link's target is an entry
  kFeedTag,     // a release feed: its "tag_name" is the one entry
  kListLatest,  // a release list: its "latest_version", and for a line its available releases
};

// What more than the index a release takes to count.
enum class IndexCheck {
  kNone,
  // Its folder is made before its images: a release counts once its pages
  // (the row's index links) link a torrent of it. The newest releases are
  // tried in turn, at most kMaxReleasesTried of them.
  kPagesLinkTorrent,
  // Its folders carry their own date, a day or two after that of the images
  // in them: the release is the date that the torrent names in the newest
  // folder carry.
  kDateOfNewestFolder,
};

inline constexpr size_t kMaxReleasesTried = 6;

// What a distribution's own files say about its releases: where its release
// index lies (after its origin) and which of its entries are releases, how
// its torrent names carry their release, and how its releases compare.
struct Releases {
  IndexKind index_kind = IndexKind::kListing;
  IndexCheck check = IndexCheck::kNone;
  std::string_view index_path = {};
  std::span<const ReleaseShape> index_entries = {};
  // Entries of the right shape that are no release to take.
  std::span<const std::string_view> not_releases = {};
  std::span<const ReleaseShape> in_names = {};
  ReleaseOrder order = ReleaseOrder::kNumeric;
  // Lines that came before every other though their numbers are higher,
  // oldest first: a release of one of them is older than any of the rest.
  std::span<const std::string_view> first_lines = {};
  // Folders (templates filled with the origin) that list the images of the
  // current release, for a distribution whose index names a release in
  // development under its final names: the first of them that is there is
  // read. The release their image names carry is the latest, and a line's
  // newest (by kPagesLinkTorrent) is older.
  std::span<const char* const> current_folders = {};
};

}  // namespace distros
