/*
 * Guards the standard descriptors and writes to standard output through raw system calls, past the
 * stdio buffer.
 */
#include "util/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace util {

void HoldStandardStreams() {
  // Goes upwards, so that the lower descriptors are already taken when a closed one is filled.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int held = open("/dev/null", O_RDONLY);
    if (held != -1 && held != fd) close(held);
  }
}

Error WriteStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0)
      return Error::Of(std::string("writing standard output: ") + std::strerror(errno));
    // write may take only part of the text; the loop sends the rest.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return Error::Ok();
}

}  // namespace util
