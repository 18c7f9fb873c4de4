#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Fedora : common::Record {
  // The Fedora torrent server.
  static constexpr const char* kOrigin = "https://torrent.fedoraproject.org";

  // Its torrents' names end in the release ("...-x86_64-40.torrent"; betas
  // in "_Beta"), on the page add reads; the torrent inside is named the
  // same, or after its image ("...-x86_64-40-1.14.iso").
  static constexpr ReleaseShape kIndexEntries[] = {
      {.words_between = true, .lead = "-", .closing = ".torrent"}};
  static constexpr ReleaseShape kNames[] = {
      {.opening = "Fedora", .words_between = true, .lead = "-"},
      {.opening = "Fedora",
       .words_between = true,
       .lead = "-",
       .closing = "-",
       .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Fedora work, common::Submission& submission);
};

}  // namespace distros
