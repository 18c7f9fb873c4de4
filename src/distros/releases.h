#pragma once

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
  kListLatest,  // a release list: its "latest_version" is the one entry
};

// What a distribution's own files say about its releases: where its release
// index lies (after its origin) and which of its entries are releases, how
// its torrent names carry their release, and how its releases compare.
struct Releases {
  IndexKind index_kind = IndexKind::kListing;
  std::string_view index_path = {};
  std::span<const ReleaseShape> index_entries = {};
  // Entries of the right shape that are no release to take.
  std::span<const std::string_view> not_releases = {};
  std::span<const ReleaseShape> in_names = {};
  ReleaseOrder order = ReleaseOrder::kNumeric;
};

}  // namespace distros
