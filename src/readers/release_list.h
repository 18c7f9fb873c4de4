#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace readers {

// A JSON release list, {"releases": [{"version", "torrent_url", "magnet_uri",
// ...}, ...], "latest_version": "..." | null}, as read from `address`. Every
// error names the address: a body that is no such list (bad JSON, nested
// past the JSON nesting limit, "releases" no array, a release no object or
// without a "version" string) is refused whole. The list is read as it is
// parsed, one release at a time: nothing of it but those members is built.

// The list's "latest_version": the newest release it offers (one that is
// not available is never it), or none when it names none.
util::Result<std::optional<std::string>> LatestVersion(std::string_view body,
                                                       std::string_view address);

// The "version" of each release of the list whose "available" is true, in
// the list's order.
util::Result<std::vector<std::string>> AvailableVersions(std::string_view body,
                                                         std::string_view address);

// What to hand the daemon for `release`: its "torrent_url", a path made
// absolute against `origin`, or when that is null its "magnet_uri" if the
// magnet carries an info hash. A release the list does not name, or one that
// has neither, is an error.
util::Result<std::string> TorrentOfRelease(std::string_view body, std::string_view address,
                                           std::string_view release, std::string_view origin);

}  // namespace readers
