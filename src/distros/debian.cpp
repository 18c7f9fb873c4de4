/*
 * Submits the DVD-1 torrents of four architectures. The folder is `current` whatever the release,
 * which shows just in the file name: 12.5.0 gives debian-12.5.0-amd64-DVD-1.iso.torrent.
 */
#include "distros/debian.h"

#include <string>

#include "distros/fixed_addresses.h"

namespace distros {

util::Error Debian::AddNewTorrents(Debian work, common::Submission& submission) {
  return SubmitFixedAddresses(submission, work, std::string(kOrigin) + "/debian-cd/current/",
                              {"%s/amd64/bt-dvd/debian-%s-amd64-DVD-1.iso.torrent",
                               "%s/arm64/bt-dvd/debian-%s-arm64-DVD-1.iso.torrent",
                               "%s/ppc64el/bt-dvd/debian-%s-ppc64el-DVD-1.iso.torrent",
                               "%s/s390x/bt-dvd/debian-%s-s390x-DVD-1.iso.torrent"});
}

}  // namespace distros
