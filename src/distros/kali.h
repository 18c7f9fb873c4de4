#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct Kali : common::Record {
  // The Kali download server.
  static constexpr const char* kOrigin = "https://cdimage.kali.org";

  // The folder add reads holds the current release's images only.
  static constexpr const char* kCurrentPath = "/base-images/current";
  static constexpr ReleaseShape kShapes[] = {{.opening = "kali-linux-",
                                              .min_parts = 2,
                                              .max_parts = 2,
                                              .closing = "-",
                                              .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = kCurrentPath, .index_entries = kShapes, .in_names = kShapes};

  static util::Error AddNewTorrents(Kali work, common::Submission& submission);
};

}  // namespace distros
