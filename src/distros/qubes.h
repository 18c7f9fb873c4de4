#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Qubes : common::Record {
  // The general mirror server that carries the Qubes images.
  static constexpr const char* kOrigin = "https://mirrors.edge.kernel.org";

  // Release candidates carry "-rc1" after the version.
  static constexpr ReleaseShape kIndexEntries[] = {
      {.opening = "Qubes-R", .min_parts = 3, .max_parts = 3, .closing = "-x86_64.torrent"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "Qubes-R",
                                             .min_parts = 3,
                                             .max_parts = 3,
                                             .closing = "-x86_64",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/qubes/iso/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Qubes work, common::Submission& submission);
};

}  // namespace distros
