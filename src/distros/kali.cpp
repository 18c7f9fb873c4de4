#include "distros/kali.h"

namespace kali {

util::Error Kali::AddNewTorrents(transmission::Client&) const {
  return util::Error::Of("adding Kali torrents is not available in this build");
}

}  // namespace kali
