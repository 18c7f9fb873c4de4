#pragma once

#include <string_view>

#include "common/submission.h"
#include "distros/catalog.h"
#include "distros/newest_release.h"
#include "util/error.h"

namespace command {

// The newest release of the distribution's release index within `line` (any
// release for an empty line), logged as "NAME: latest release is R" or
// "NAME: latest release of line L is R".
util::Result<distros::Latest> FindLatestRelease(const distros::Distro& distro,
                                                std::string_view line);

// Hands the submission the torrents of the latest release: what its pages
// linked when the index read them, submitted as AddNewTorrents submits what
// it finds on them, or else what AddNewTorrents finds for the release. Either
// way the same torrents as for the release named on the command line.
util::Error AddLatestTorrents(const distros::Distro& distro, const distros::Latest& latest,
                              common::Submission& submission);

}  // namespace command
