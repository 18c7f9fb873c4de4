#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its release feed.
struct Nixos : common::Record {
  // The GitHub REST API.
  static constexpr const char* kOrigin = "https://api.github.com";

  // The release feed add reads; its tag is the release and a build number
  // ("24.05.1234"), and so are the versions in the image names.
  static constexpr const char* kFeedPath = "/repos/Velloran/NixOS-ISO-Torrents/releases/latest";
  static constexpr ReleaseShape kIndexEntries[] = {
      {.min_parts = 2, .max_parts = 9, .kept_parts = 2}};
  static constexpr ReleaseShape kNames[] = {{.opening = "nixos",
                                             .words_between = true,
                                             .lead = "-",
                                             .min_parts = 2,
                                             .max_parts = 9,
                                             .kept_parts = 2,
                                             .closing = "-",
                                             .rest = ReleaseRest::kAnything},
                                            {.opening = "nixos",
                                             .words_between = true,
                                             .lead = "-",
                                             .min_parts = 2,
                                             .max_parts = 9,
                                             .kept_parts = 2,
                                             .closing = ".",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{.index_kind = IndexKind::kFeedTag,
                                      .index_path = kFeedPath,
                                      .index_entries = kIndexEntries,
                                      .in_names = kNames};

  static util::Error AddNewTorrents(Nixos work, common::Submission& submission);
};

}  // namespace distros
