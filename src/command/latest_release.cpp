/*
 * Looks up a distribution's newest release within a line, logs it and hands the same result on; a
 * failed lookup is returned with its error before anything is logged here.
 */
#include "command/latest_release.h"

#include "distros/newest_release.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace command {

util::Result<std::string> FindLatestRelease(const distros::Distro& distro, std::string_view line) {
  util::Result<std::string> newest = distros::NewestRelease(distro, line);
  if (!newest.ok()) return newest.error();
  std::string text = std::string(distro.word) + ": latest release ";
  if (!line.empty()) text += "of line " + util::Printable(line) + " ";
  util::Log(text + "is " + util::Printable(newest.value()));
  return newest;
}

}  // namespace command
