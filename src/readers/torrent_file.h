#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace readers {

// A torrent file holds the pieces' hashes of its images: a few hundred KiB
// for a DVD image, about a MiB for the largest. 8 MiB is well above any
// release's, and keeps an answer that is no torrent from taking the memory.
inline constexpr size_t kMaxTorrentFileSize = size_t{8} << 20;

// Whether bytes are a torrent file as the daemon would take one: a single
// bencoded dictionary, nothing after it, that holds the key "info". Every
// value inside is read as bencoding (a string's length, an integer's digits,
// a dictionary's keys being strings); nothing is read past the bytes, and
// nesting takes no stack.
bool IsTorrentFile(std::string_view bytes);

// Fetches an http or https torrent address as a page is fetched (the tool's
// user agent, the page fetch's bounds), reads at most kMaxTorrentFileSize of
// it and tells whether a torrent came: the error names the address, as in
// "https://…/x.torrent: 404 Not Found".
util::Error FetchTorrentFile(const std::string& address);

}  // namespace readers
