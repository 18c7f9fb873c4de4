#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents are found on its directory-index page.
struct NetBSD : common::Record {
  // The NetBSD content-delivery server.
  static constexpr const char* kOrigin = "https://cdn.netbsd.org";

  // A folder per release, "NetBSD-10.0/" or "NetBSD-9.3.1/"; release
  // candidates carry "_RC1".
  static constexpr ReleaseShape kIndexEntries[] = {
      {.opening = "NetBSD-", .min_parts = 2, .max_parts = 3, .closing = "/"}};
  static constexpr ReleaseShape kNames[] = {{.opening = "NetBSD-",
                                             .min_parts = 2,
                                             .max_parts = 3,
                                             .closing = "-",
                                             .rest = ReleaseRest::kAnything}};
  static constexpr Releases kReleases{
      .index_path = "/pub/NetBSD/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(NetBSD work, common::Submission& submission);
};

}  // namespace distros
