#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/record.h"
#include "common/submission.h"
#include "distros/releases.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Whether the release of the command line reaches the record: one that
// always seeds its latest release gets none.
enum class TakesRelease { kYes, kNo };

// What the command line does to a distribution. The record is the
// operation's own copy: the URL it sets while it works goes no further.
// Adding hands what it finds to the run's submission, removing asks the
// daemon directly.
using AddOperation = util::Error (*)(common::Record record, common::Submission& submission);
using RemoveOperation = util::Error (*)(common::Record record, transmission::Client& client);

// One distribution, one row of the table in distro_table.cpp. Adding an
// operation is a member here and a line in the row builder there.
struct Distro {
  std::string_view word;   // names it on the command line and in `list`
  const char* NameSubstr;  // opens the names of its torrents
  TakesRelease takes_release;
  AddOperation AddNewTorrents;
  RemoveOperation RemoveOldTorrents;
  std::string_view origin;  // the server its release index lies on
  Releases releases;        // its release index, and its releases in torrent names
  // Fields its server wants on every request of its pages, index and feed.
  std::span<const std::string_view> request_headers = {};

  // The record the operations start from: this row's NameSubstr, the
  // release (none when the row takes none) and an empty URL.
  common::Record NewRecord(const std::string& release) const;

  // Where its release index is read (NewestRelease in newest_release.h).
  std::string ReleaseIndexAddress() const;
  // The release a torrent name of this distribution carries, if it can be
  // read: "Rocky-9.4-x86_64-dvd" carries 9.4.
  std::optional<std::string> ReleaseInName(std::string_view torrent_name) const;
  // Two of its releases in this distribution's order.
  std::strong_ordering CompareReleases(std::string_view a, std::string_view b) const;
  // Whether a release lies within a line: 9.5 within 9, not 19.1.
  bool ReleaseWithinLine(std::string_view release, std::string_view line) const;
};

}  // namespace distros
