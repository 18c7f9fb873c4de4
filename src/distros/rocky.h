#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index pages.
struct Rocky : common::Record {
  // The Rocky download server.
  static constexpr const char* kOrigin = "https://download.rockylinux.org";

  // A folder per release ("9.4/"; "9/" links to the newest 9.x).
  static constexpr ReleaseShape kIndexEntries[] = {
      {.min_parts = 2, .max_parts = 2, .closing = "/"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "Rocky-",
                                             .min_parts = 2,
                                             .max_parts = 2,
                                             .closing = "-",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/pub/rocky/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Rocky work, common::Submission& submission);
};

}  // namespace distros
