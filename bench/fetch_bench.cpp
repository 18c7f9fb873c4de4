// Fetches each address given, in order, in one process: the shared
// connection pool lets fetches from one host reuse one connection.
#include <chrono>
#include <cstdio>

#include "readers/get_response.h"

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i < argc; ++i) {
    auto body = readers::GetResponse(argv[i]);
    if (!body.ok()) {
      std::fprintf(stderr, "%s", body.error().message().c_str());
      return 1;
    }
    if (!http::ReadAll(*body.value()).ok()) return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%d fetches in %.3f s\n", argc - 1, took.count());
  return 0;
}
