/*
 * Hands the record and four torrent address templates, one per architecture, to
 * SubmitFixedAddresses and returns its error unchanged; the release is not checked here before
 * that call.
 */
#include "distros/almalinux.h"

#include <string>

#include "distros/fixed_addresses.h"

namespace distros {

util::Error AlmaLinux::AddNewTorrents(AlmaLinux work, common::Submission& submission) {
  return SubmitFixedAddresses(submission, work, std::string(kOrigin) + "/",
                              {"%s/%s/isos/aarch64/AlmaLinux-%s-aarch64.torrent",
                               "%s/%s/isos/ppc64le/AlmaLinux-%s-ppc64le.torrent",
                               "%s/%s/isos/s390x/AlmaLinux-%s-s390x.torrent",
                               "%s/%s/isos/x86_64/AlmaLinux-%s-x86_64.torrent"});
}

}  // namespace distros
