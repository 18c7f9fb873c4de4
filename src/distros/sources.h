#pragma once

#include <string_view>

#include "common/record.h"
#include "common/submission.h"
#include "distros/catalog.h"
#include "util/error.h"

namespace distros {

// Finds the torrents of the record's release where the row's source says
// they are and hands them to the run's submission.
util::Error AddNewTorrents(const Distro& distro, const common::Record& record,
                           common::Submission& submission);

// Whether the pages of a release link a torrent of it, for a distribution
// whose torrents are index links: false for another kind, and for a page
// that is not there (a folder made before its images); the other errors of
// the pages as they are.
util::Result<bool> LinksTorrentOf(const Distro& distro, std::string_view release);

}  // namespace distros
