#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Parrot : common::Record {
  // The Parrot mirror redirector.
  static constexpr const char* kOrigin = "https://deb.parrot.sh";

  // A folder per release under the images; the image names carry their
  // edition before the release ("Parrot-security-6.0_amd64.iso").
  static constexpr ReleaseShape kIndexEntries[] = {
      {.min_parts = 2, .max_parts = 2, .closing = "/"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "Parrot",
                                             .words_between = true,
                                             .lead = "-",
                                             .min_parts = 2,
                                             .max_parts = 2,
                                             .closing = "_",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/direct///parrot/iso/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Parrot work, common::Submission& submission);
};

}  // namespace distros
