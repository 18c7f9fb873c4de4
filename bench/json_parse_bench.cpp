// Parses a file as one whole nlohmann::json document and prints how long the
// parse took and the process's peak memory: what a reader that keeps only
// what it needs of a daemon's listing is measured against.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The peak resident memory of this program, in KiB: VmHWM, which starts
// afresh at exec, where getrusage's figure keeps that of the process that
// forked it (a benchmark's Python holding the listing it serves).
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmHWM:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_json_parse FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto start = std::chrono::steady_clock::now();
  const nlohmann::json document = nlohmann::json::parse(text);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu bytes, %zu members, parsed in %.1f ms, peak %ld KiB\n", text.size(),
              document.size(), took.count(), PeakKiB());
  return 0;
}
