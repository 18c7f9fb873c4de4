#include "distros/qubes.h"

namespace qubes {

util::Error Qubes::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Qubes torrents is not available in this build");
}

}  // namespace qubes
