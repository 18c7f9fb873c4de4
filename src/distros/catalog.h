#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.h"
#include "common/release_match.h"
#include "distros/releases.h"
#include "distros/source.h"
#include "util/error.h"

namespace distros {

// Whether the release of the command line reaches the record: one that
// always seeds its latest release gets none.
enum class TakesRelease { kYes, kNo };

// The end of a distribution's torrents: the first release it published none
// for, and why, in a few words that follow a colon.
struct TorrentsEnd {
  std::string_view from;
  std::string_view why;
};

// One distribution: a row of the catalog (catalog.cpp) holds every fact of
// it, and the code shared by all of them reads the row.
struct Distro {
  std::string_view word;  // names it on the command line and in `list`
  TakesRelease takes_release = TakesRelease::kYes;
  std::span<const common::Opening> openings;  // how its torrent names begin
  std::string_view origin;                    // the server its pages lie on
  // Fields its server wants on every request of its pages, index and feed:
  // none for most servers.
  std::span<const std::string_view> request_headers = {};
  Releases releases;  // its release index, and its releases in torrent names
  Source source;      // where its torrents come from
  // Set once it publishes no more torrents: add, latest and follow then
  // refuse it, while remove, status and list treat it as before, so that a
  // seeder can still see and retire what it holds.
  std::optional<TorrentsEnd> ended = std::nullopt;

  // The record of a run for `release` (none: every release): this row's
  // openings, and the release when the row takes one.
  common::Record NewRecord(std::optional<std::string> release) const;

  // Where its release index is read (NewestRelease in newest_release.h).
  std::string ReleaseIndexAddress() const;
  // Two of its releases in this distribution's order.
  std::strong_ordering CompareReleases(std::string_view a, std::string_view b) const;
  // Whether a release lies at or after the end of its torrents: false for a
  // distribution that still publishes them.
  bool EndedBy(std::string_view release) const;
  // For a distribution that ended its torrents: "WORD publishes no torrents
  // from FROM on: WHY".
  util::Error EndedError() const;
};

// Every distribution, in alphabetical order of their words, as `list`
// prints them.
std::span<const Distro> Catalog();

// The row for a distribution word (exact, case-sensitive), or nullptr.
const Distro* FindDistro(std::string_view word);

// FindDistro for a word of a flag's value: none is the error "unknown
// distro: WORD", the word made printable ("" for an empty one).
util::Result<const Distro*> LookUpDistro(std::string_view word);

// The -distro word that names every distribution.
inline constexpr std::string_view kEveryDistro = "all";

// The rows a -distro value names: every row for kEveryDistro, or the rows
// of words joined by commas, each once, in the order given; a word of no row
// is LookUpDistro's error.
util::Result<std::vector<const Distro*>> LookUpDistros(std::string_view names);

}  // namespace distros
