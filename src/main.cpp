#include <cstdio>
#include <string>
#include <vector>

#include "command/root.h"
#include "util/logger.h"
#include "util/standard_streams.h"

// The only place the process ends: the run's ending becomes its exit.
int main(int argc, char** argv) {
  util::HoldStandardStreams();
  const std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
  const command::Ending ending = command::Root(args);
  if (const auto& flags = ending.flags()) {
    std::fwrite(flags->text.data(), 1, flags->text.size(), stderr);
    std::fflush(stderr);
    return flags->status;
  }
  if (ending.error()) util::Fatal(ending.error(), ending.then());
  return 0;
}
