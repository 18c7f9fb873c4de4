#include "distros/rocky.h"

namespace rocky {

util::Error Rocky::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Rocky torrents is not available in this build");
}

}  // namespace rocky
