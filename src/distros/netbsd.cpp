/*
 * Adds nothing: the call ignores its client and returns a fixed error.
 */
#include "distros/netbsd.h"

namespace netbsd {

util::Error NetBSD::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding NetBSD torrents is not available in this build");
}

}  // namespace netbsd
