#include "distros/freebsd.h"

namespace freebsd {

util::Error FreeBSD::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding FreeBSD torrents is not available in this build");
}

}  // namespace freebsd
