#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/client.h"
#include "util/error.h"

namespace common {

// Adds one torrent and logs "NAME added" with the daemon's name for it, made
// printable. Every distribution's addresses come through here, so this is
// where an address the daemon would read as a file of its own is refused,
// before anything is sent for it.
util::Error SubmitTorrent(transmission::Client& client, const std::string& address);

// Adds each torrent in order and stops at the first error; what was added
// before it stays added.
util::Error SubmitTorrents(transmission::Client& client, const std::vector<std::string>& addresses);

// Fills each address template with the arguments and submits the addresses
// in template order.
util::Error SubmitTemplates(transmission::Client& client, std::span<const char* const> formats,
                            std::initializer_list<std::string_view> args);

}  // namespace common
