#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its magnet list.
struct FreeBSD : common::Record {
  // The FreeBSD people web server.
  static constexpr const char* kOrigin = "https://people.freebsd.org";

  // The folder of its magnet lists, one list per release.
  static constexpr const char* kListFolder = "/~dorrin/";
  static constexpr ReleaseShape kIndexEntries[] = {
      {.opening = "FreeBSD-", .min_parts = 2, .max_parts = 2, .closing = "-R-magnet.txt"}};
  // Only release images: "-BETA1-" and "-RC2-" images carry no release.
  static constexpr ReleaseShape kNames[] = {{.opening = "FreeBSD-",
                                             .min_parts = 2,
                                             .max_parts = 2,
                                             .closing = "-RELEASE-",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = kListFolder, .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(FreeBSD work, common::Submission& submission);
};

}  // namespace distros
