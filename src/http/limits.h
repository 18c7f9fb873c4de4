#pragma once

#include <chrono>
#include <cstddef>

namespace http {

// The bounds every request of this program shares, page fetch and daemon
// call alike.

// A name lookup, a TCP connect and a proxy's CONNECT take well under a second
// on a working network; half a minute is a dead host, not a slow one.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// libcurl bounds the TLS handshake only together with the connect; a server
// that accepts and never speaks TLS would hold the run for the whole connect
// time, so the handshake has a bound of its own.
inline constexpr std::chrono::seconds kHandshakeTimeout{10};
// TCP keep-alive probes after this much silence, and between probes, so that a
// connection kept for the next request does not hang on a peer gone away.
inline constexpr std::chrono::seconds kKeepAliveInterval{30};
// A kept-alive connection idle longer than this is not reused: servers close
// idle connections after a minute or two, and a request on one they closed
// fails instead of being retried.
inline constexpr std::chrono::seconds kMaxIdleTime{90};
// Every body read whole has this bound on its decoded size. A real index page
// is well under 1 MiB, a release feed a few hundred KiB, and the daemon's
// largest answer (torrent-get's list, about a hundred bytes a torrent) a few
// MiB for tens of thousands of torrents. 32 MiB leaves them room to grow many
// times over while keeping a hostile endless or compressed body (a small gzip
// body can unpack to gigabytes), and the parse that would follow it, from
// taking the machine's memory.
inline constexpr size_t kMaxBodySize = 32 * 1024 * 1024;

}  // namespace http
