// Throughput and peak memory of the link scan on a large directory index.
// Not a test: it prints figures and asserts nothing but the link count.
//
//   bench_link_texts          the scan (bounded parse, link walk, texts)
//   bench_link_texts --bare   gumbo's own parse of the same page, with
//                             malloc and no walk: what the scan is
//                             measured against, its peak in a process
//                             of its own

#include <gumbo.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "peak_rss.h"
#include "readers/bounded_parse.h"
#include "readers/index_page.h"
#include "readers/parse_arena.h"

namespace {

constexpr int kLinks = 100000;
constexpr size_t kLineBytes = 200;  // 100,000 lines of 200 bytes: a 20 MB page
constexpr int kRuns = 3;

// An nginx-style autoindex page: one <a> per line, then date and size.
std::string AutoindexPage() {
  std::string page =
      "<html>\r\n<head><title>Index of /pub/images/</title></head>\r\n<body>\r\n"
      "<h1>Index of /pub/images/</h1><hr><pre><a href=\"../\">../</a>\r\n";
  for (int i = 0; i < kLinks; ++i) {
    const std::string name =
        "Fedora-Workstation-Live-x86_64-40-1." + std::to_string(i) + ".torrent";
    const std::string tail = "12-Apr-2024 10:00            51234567\r\n";
    std::string line = "<a href=\"" + name + "\">" + name + "</a>";
    line.append(kLineBytes - line.size() - tail.size(), ' ');
    page += line + tail;
  }
  page += "</pre><hr></body>\r\n</html>\r\n";
  return page;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int BareParse(const std::string& page, double megabytes) {
  for (int run = 1; run <= kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    if (output == nullptr) return 1;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    const double seconds = SecondsSince(start);
    std::printf("bare run %d: parsed and freed in %.3f s = %.1f MB/s\n", run, seconds,
                megabytes / seconds);
  }
  std::printf("peak RSS: %ld KiB\n", PeakRssKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string page = AutoindexPage();
  const double megabytes = page.size() / 1e6;
  std::printf("page: %.1f MB, %d links; peak RSS before parsing: %ld KiB\n", megabytes, kLinks + 1,
              PeakRssKiB());
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return BareParse(page, megabytes);
  for (int run = 1; run <= kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const util::Result<std::vector<std::string>> texts = readers::LinkTexts(page);
    if (!texts.ok()) {
      std::printf("run %d: %s\n", run, texts.error().message().c_str());
      return 1;
    }
    const size_t found = texts.value().size();
    const double seconds = SecondsSince(start);
    std::printf("run %d: %zu links in %.3f s = %.1f MB/s\n", run, found, seconds,
                megabytes / seconds);
    if (found != kLinks + 1) return 1;
  }
  // What the page costs the parse budget: the peak of the parser's live
  // blocks, headers included, against readers::kMaxParseBytes.
  readers::ParseArena arena(readers::kMaxParseBytes,
                            std::chrono::steady_clock::now() + readers::kMaxParseTime);
  if (readers::ParseInArena(arena, page) == nullptr) return 1;
  std::printf("parser's peak live bytes: %.1f MiB of a budget of %zu MiB\n",
              arena.peak_bytes() / 1048576.0, readers::kMaxParseBytes >> 20);
  std::printf("peak RSS: %ld KiB\n", PeakRssKiB());
  return 0;
}
