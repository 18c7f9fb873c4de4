#include <string>
#include <vector>

#include "command/root.h"
#include "util/logger.h"
#include "util/standard_streams.h"

int main(int argc, char** argv) {
  util::HoldStandardStreams();
  const std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
  if (util::Error failed = command::Root(args)) util::Fatal(failed);
  return 0;
}
