#pragma once

#include <span>
#include <string_view>
#include <variant>

namespace distros {

// Where a distribution's torrents come from: one of a few kinds, each read by
// one function (sources.cpp). In every address template the "%s" are filled
// in order with what the kind names.

// Torrents at fixed places: each template filled with the origin and `base`,
// then the release for every further "%s".
struct FixedAddresses {
  std::string_view base;
  std::span<const char* const> torrents;
};

// Whether a link text of an index page names a torrent of the release.
using LinkTest = bool (*)(std::string_view text, std::string_view release);

// Torrents linked from index pages: each page template filled with the
// origin and the release; a link is taken when its text holds `link_holds`,
// or when `link_test` (for pages that need more) takes it; its address is
// `join` filled with the page and the text. Or, when `target_ends` is set,
// by its target, for pages whose texts are cut short or describe the file:
// a link is taken when its target names a file on the page's host whose
// name ends so and is no pre-release's, and its address is that target read
// against the page. The pages are read in order, all before anything is
// submitted.
struct IndexLinks {
  std::span<const char* const> pages;
  std::string_view link_holds = {};
  LinkTest link_test = nullptr;
  std::string_view join = "%s/%s";
  std::string_view target_ends = {};
};

// Torrents on a magnet list: the template filled with the origin and the
// release.
struct MagnetList {
  const char* list;
};

// Torrents as the assets of a release feed, after the origin.
struct ReleaseFeed {
  std::string_view path;
};

// The torrent of a release that a JSON release list names, after the origin
// (its torrent paths lie on the origin too).
struct ReleaseList {
  std::string_view path;
};

using Source = std::variant<FixedAddresses, IndexLinks, MagnetList, ReleaseFeed, ReleaseList>;

}  // namespace distros
