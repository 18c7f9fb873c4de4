#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.h"
#include "common/submission.h"
#include "distros/catalog.h"
#include "util/error.h"

namespace distros {

// Finds the torrents of the record's release where the row's source says
// they are and hands them to the run's submission.
util::Error AddNewTorrents(const Distro& distro, const common::Record& record,
                           common::Submission& submission);

// What a distribution's index pages link for a release, and the pages
// read, joined by ", ".
struct FoundLinks {
  std::vector<std::string> addresses;
  std::string where;
};

// What the pages of a release link, for a distribution whose torrents are
// index links, when they link a torrent of it: none for another kind, for
// pages that link nothing and for a page that is not there (a folder made
// before its images); the other errors of the pages as they are.
util::Result<std::optional<FoundLinks>> LinkedTorrentsOf(const Distro& distro,
                                                         std::string_view release);

}  // namespace distros
