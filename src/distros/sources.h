#pragma once

#include "common/record.h"
#include "common/submission.h"
#include "distros/catalog.h"
#include "util/error.h"

namespace distros {

// Finds the torrents of the record's release where the row's source says
// they are and hands them to the run's submission.
util::Error AddNewTorrents(const Distro& distro, const common::Record& record,
                           common::Submission& submission);

}  // namespace distros
