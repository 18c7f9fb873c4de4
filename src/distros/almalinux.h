#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct AlmaLinux : common::Record {
  // The AlmaLinux mirror.
  static constexpr const char* kOrigin = "https://repo.almalinux.org";

  // Its mirror's root lists a folder per release ("9.4/"; "9/" is a link to
  // the newest 9.x, and betas carry a suffix).
  static constexpr ReleaseShape kIndexEntries[] = {
      {.min_parts = 2, .max_parts = 2, .closing = "/"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "AlmaLinux-",
                                             .min_parts = 2,
                                             .max_parts = 2,
                                             .closing = "-",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(AlmaLinux work, common::Submission& submission);
};

}  // namespace distros
