#pragma once

#include <string>
#include <string_view>

#include "distros/catalog.h"
#include "util/error.h"

namespace command {

// The newest release of the distribution's release index within `line` (any
// release for an empty line), logged as "NAME: latest release is R" or
// "NAME: latest release of line L is R".
util::Result<std::string> FindLatestRelease(const distros::Distro& distro, std::string_view line);

}  // namespace command
