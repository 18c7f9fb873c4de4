#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "util/error.h"

namespace distros {

// Its torrents follow from fixed address templates and the release.
struct Tails : common::Record {
  // The Tails web server.
  static constexpr const char* kOrigin = "https://tails.net";

  // The torrents folder keeps a few releases; release candidates carry
  // "~rc1" after the version.
  static constexpr ReleaseShape kIndexEntries[] = {
      {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 2, .closing = ".img.torrent"}};
  static constexpr ReleaseShape kNames[] = {
      {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 2, .closing = ".img"},
      {.opening = "tails-amd64-", .min_parts = 2, .max_parts = 2, .closing = ".iso"}};
  static constexpr Releases kReleases{
      .index_path = "/torrents/files/", .index_entries = kIndexEntries, .in_names = kNames};

  static util::Error AddNewTorrents(Tails work, common::Submission& submission);
};

}  // namespace distros
