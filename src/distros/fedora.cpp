#include "distros/fedora.h"

namespace fedora {

util::Error Fedora::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Fedora torrents is not available in this build");
}

}  // namespace fedora
