/*
 * Builds the addresses of the .img and .iso torrents from the folder and the release; no index
 * page is read here.
 */
#include "distros/tails.h"

#include <string>

#include "distros/fixed_addresses.h"

namespace distros {

util::Error Tails::AddNewTorrents(Tails work, common::Submission& submission) {
  return SubmitFixedAddresses(submission, work, std::string(kOrigin) + "/torrents/files/",
                              {"%s/tails-amd64-%s.img.torrent", "%s/tails-amd64-%s.iso.torrent"});
}

}  // namespace distros
