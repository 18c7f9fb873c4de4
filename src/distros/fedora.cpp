/*
 * Submits the links on the server's root page whose text contains the release directly followed by
 * .torrent: 40 takes "-40.torrent" but not "-40_Beta.torrent".
 */
#include "distros/fedora.h"

#include <string>

#include "distros/index_links.h"

namespace distros {

using readers::Contains;

util::Error Fedora::AddNewTorrents(Fedora work, common::Submission& submission) {
  const std::string torrent_substr = work.Relver + ".torrent";
  work.URL = kOrigin;
  return SubmitLinks(
      submission, work, [&](const std::string& text) { return Contains(text, torrent_substr); },
      "%s/torrents/%s");
}

}  // namespace distros
