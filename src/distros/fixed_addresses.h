#pragma once

#include <initializer_list>
#include <string>

#include "common/record.h"
#include "common/submission.h"
#include "util/error.h"

namespace distros {

// The torrents of a distribution that keeps them at fixed places: sets the
// record's URL to `base` and submits each template, in order, filled with
// the URL and then the release for every further "%s".
util::Error SubmitFixedAddresses(common::Submission& submission, common::Record& work,
                                 std::string base, std::initializer_list<const char*> formats);

}  // namespace distros
