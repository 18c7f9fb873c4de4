#pragma once

#include <string_view>

namespace common {

// Whether an address found on a page, in a list or in a feed may be handed to
// the daemon: an absolute http or https address with a host, or a magnet
// link. The daemon reads any other text in torrent-add as a path on its own
// disk (a relative one from its working directory), so "/etc/x.torrent",
// "file:…", "data:…" and "x.torrent" are not. The prefixes are compared as
// written, in lower case, because the daemon compares them so: it reads
// "HTTPS://…" as a file name.
bool IsRemoteTorrentAddress(std::string_view address);

}  // namespace common
