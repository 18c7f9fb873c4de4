#include "distros/nixos.h"

namespace nixos {

util::Error Nixos::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Nixos torrents is not available in this build");
}

}  // namespace nixos
