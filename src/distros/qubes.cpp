/*
 * Reads the one index page of all Qubes images and submits the links whose text names the wanted
 * release's torrent, leaving out pre-releases.
 */
#include "distros/qubes.h"

#include <string>

#include "distros/index_links.h"

namespace distros {

using readers::Contains;

util::Error Qubes::AddNewTorrents(Qubes work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + "/qubes/iso/";
  return SubmitLinks(
      submission, work,
      [&](const std::string& text) {
        return Contains(text, work.Relver) && Contains(text, "torrent") && !Contains(text, "rc");
      },
      "%s/%s");
}

}  // namespace distros
