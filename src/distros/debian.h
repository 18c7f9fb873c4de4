#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Debian : common::Record {
  // The Debian CD image server.
  static constexpr const char* kOrigin = "https://cdimage.debian.org";

  // The image server lists a folder per point release ("12.5.0/"), beside
  // "current/" and the live images' folders.
  static constexpr ReleaseShape kIndexEntries[] = {
      {.min_parts = 3, .max_parts = 3, .closing = "/"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "debian-",
                                             .min_parts = 3,
                                             .max_parts = 3,
                                             .closing = "-",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/debian-cd/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Debian work, common::Submission& submission);
};

}  // namespace distros
