#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "distros/catalog.h"
#include "distros/sources.h"
#include "util/error.h"

namespace distros {

// The release word that stands for the newest release of the release index.
inline constexpr std::string_view kLatestRelease = "latest";

// The newest release of a distribution, and what its pages link for it where
// the index's kind read them to tell that it is out (ReleasesWithTorrents):
// those are the torrents AddNewTorrents would find for it, found once.
struct Latest {
  std::string release;
  std::optional<FoundLinks> torrents = std::nullopt;
};

// The newest release that the distribution's own release index names, of
// those within `line` (all of them for an empty line). The index's fetch and
// read errors are returned as they are; an index that names no such release
// gives an error that names its address.
util::Result<Latest> NewestRelease(const Distro& distro, std::string_view line);

// The newest release within `line` that the entries of the distribution's
// release index name, or none: how NewestRelease reads the entries of a
// listing, a feed's tag or a list's versions.
std::optional<std::string> NewestAmong(const Distro& distro, std::span<const std::string> entries,
                                       std::string_view line);

}  // namespace distros
