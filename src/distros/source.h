#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace distros {

// Where a distribution's torrents come from: one of a few kinds, each read by
// one function (sources.cpp). In every address template the "%s" are filled
// in order with what the kind names.

// Torrents at fixed places: each template filled with the origin and `base`,
// then the release for every further "%s". From release `later_from` on,
// `later_torrents` are filled instead, for a distribution that publishes
// more images from a release on.
struct FixedAddresses {
  std::string_view base;
  std::span<const char* const> torrents;
  std::string_view later_from = {};
  std::span<const char* const> later_torrents = {};
};

// Whether a link text of an index page names a torrent of the release.
using LinkTest = bool (*)(std::string_view text, std::string_view release);

// Whether a file of a listing is one to take, for a folder that lists some
// files under other names too.
using FileTest = bool (*)(std::string_view file);

// Which files of a listing page are taken by their link targets, for pages
// whose texts are cut short or describe the file: a link is taken when its
// target names a file on the page's host whose name opens with `opens`
// (filled with the release; none: any) and ends with `ends`, that is no
// pre-release's, that `takes` takes (where set), and whose name carries the
// release (or a point release of it) as the row reads names. Its address is
// that target read against the page, with `append` after it (a server that
// makes a file's torrent on request).
struct TargetFiles {
  std::string_view ends;
  const char* opens = nullptr;
  std::string_view append = {};
  FileTest takes = nullptr;
};

// Torrents linked from index pages: each page template filled with the
// origin and the release; a link is taken when its text holds `link_holds`,
// or when `link_test` (for pages that need more) takes it; its address is
// `join` filled with the page and the text. Or, when `targets` is set, by
// its target (TargetFiles). From release `later_from` on, `later_pages` are
// read instead, for a distribution that moved its images. The pages are read
// in order, all before anything is submitted.
struct IndexLinks {
  std::span<const char* const> pages;
  std::string_view link_holds = {};
  LinkTest link_test = nullptr;
  std::string_view join = "%s/%s";
  std::optional<TargetFiles> targets = {};
  std::string_view later_from = {};
  std::span<const char* const> later_pages = {};
};

// Torrents of dated images in dated folders, an index of folders for each
// variant ("VARIANT/images/VARIANT-DATE/"), for a release that is a date:
// for each variant, the oldest folder dated from the release to
// `days_after` days later holds the variant's images of the release, and
// `targets` (filled with the release) says which of its links are their
// torrents. The folder's date can be a day or two after its images'. A
// variant with no such folder is passed over with a log line.
struct DatedFolders {
  std::span<const std::string_view> variants;
  const char* index;  // filled with the origin and a variant
  unsigned days_after;
  TargetFiles targets;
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

using Source =
    std::variant<FixedAddresses, IndexLinks, MagnetList, ReleaseFeed, ReleaseList, DatedFolders>;

}  // namespace distros
