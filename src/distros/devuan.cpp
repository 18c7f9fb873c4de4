/*
 * Submits a single torrent; the base ends in the file name's opening, so daedalus gives
 * devuan_daedalus.torrent.
 */
#include "distros/devuan.h"

#include <string>

#include "distros/fixed_addresses.h"

namespace distros {

util::Error Devuan::AddNewTorrents(Devuan work, common::Submission& submission) {
  return SubmitFixedAddresses(submission, work, std::string(kOrigin) + "/devuan",
                              {"%s_%s.torrent"});
}

}  // namespace distros
