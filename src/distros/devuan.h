#pragma once

#include <string_view>

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Devuan : common::Record {
  // The Devuan file server.
  static constexpr const char* kOrigin = "https://files.devuan.org";

  // The file server's root holds a torrent per release, named by codename;
  // the codenames since jessie run in alphabetical order.
  static constexpr ReleaseShape kIndexEntries[] = {
      {.opening = "devuan_", .form = ReleaseForm::kCodename, .closing = ".torrent"}};
  static constexpr std::string_view kNotReleases[] = {"jessie"};
  static constexpr ReleaseShape kNames[] = {{.opening = "devuan_", .form = ReleaseForm::kCodename},
                                            {.opening = "devuan_",
                                             .form = ReleaseForm::kCodename,
                                             .closing = "_",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{.index_path = "/",
                                      .index_entries = kIndexEntries,
                                      .not_releases = kNotReleases,
                                      .in_names = kNames,
                                      .order = ReleaseOrder::kAlphabetical};

  static util::Error AddNewTorrents(Devuan work, common::Submission& submission);
};

}  // namespace distros
