/*
 * Judges the words of an add or remove command line and returns the first rule broken, or Ok. A
 * line that names no release passes the release tests of both checks.
 */
#include "command/command_words.h"

#include "distros/newest_release.h"

namespace command {

util::Error CheckRemoveWords(const CommandWords& flags, const CommandWords& positions) {
  // An absent word equals only another absent one, so a flag left out against a filled position is
  // refused just as two different names are.
  if (flags.distro != positions.distro || flags.release != positions.release)
    return util::Error::Of(
        "expected -distro NAME -relver VERSION, in that order: the flags and the positions "
        "disagree");
  if (positions.release && positions.release->empty())
    return util::Error::Of("leave -relver out to remove every release: the release is empty");
  if (positions.release == kGlobWord)
    return util::Error::Of("leave -relver out to remove every release: \"*\" is no release");
  if (positions.release == distros::kLatestRelease)
    return util::Error::Of("name the release to remove: latest is for adding");
  return util::Error::Ok();
}

// The flags are not consulted: the positions alone decide.
util::Error CheckAddWords(const CommandWords&, const CommandWords& positions) {
  if (positions.release && positions.release->empty())
    return util::Error::Of("name the release to add with -relver: the release is empty");
  if (positions.release == kGlobWord)
    return util::Error::Of("name the release to add with -relver: \"*\" is no release");
  return util::Error::Ok();
}

}  // namespace command
