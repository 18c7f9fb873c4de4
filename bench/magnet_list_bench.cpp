// Throughput and peak memory of the magnet-list reader on a 200 MB list that
// holds no magnet line. The list is generated as it is read, so peak RSS
// shows what the reader itself keeps. Not a test: it prints figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "peak_rss.h"
#include "readers/magnet_list.h"

namespace {

constexpr size_t kListBytes = 200'000'000;

// One 100-byte line, "\n" included, repeated to the list's size.
const std::string kLine = [] {
  std::string line = "FreeBSD-14.0-RELEASE-amd64-disc1.iso SHA256 (";
  line.resize(99, 'f');
  return line + "\n";
}();

}  // namespace

int main() {
  size_t sent = 0;
  const readers::ReadFunction generate = [&sent](char* buffer,
                                                 size_t size) -> util::Result<size_t> {
    const size_t n = std::min(size, kListBytes - sent);
    for (size_t done = 0; done < n;) {
      const size_t at = (sent + done) % kLine.size();
      const size_t piece = std::min(n - done, kLine.size() - at);
      std::memcpy(buffer + done, kLine.data() + at, piece);
      done += piece;
    }
    sent += n;
    return n;
  };
  std::printf("list: %.1f MB in lines of %zu bytes; peak RSS before reading: %ld KiB\n",
              kListBytes / 1e6, kLine.size(), PeakRssKiB());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> found;
  const util::Error unread = readers::MagnetLinks(generate, found, kListBytes);
  const size_t links = found.size();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("read %zu bytes, %zu links in %.3f s = %.1f MB/s (generator included)\n", sent, links,
              seconds, sent / 1e6 / seconds);
  std::printf("peak RSS: %ld KiB\n", PeakRssKiB());
  return sent == kListBytes && links == 0 && !unread ? 0 : 1;
}
