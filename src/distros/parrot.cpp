#include "distros/parrot.h"

namespace parrot {

util::Error Parrot::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Parrot torrents is not available in this build");
}

}  // namespace parrot
