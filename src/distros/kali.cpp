/*
 * Points its own copy of the record at the fixed current-images folder and has SubmitLinks take
 * link texts containing ".torrent".
 */
#include "distros/kali.h"

#include <string>

#include "distros/index_links.h"

namespace distros {

using readers::Contains;

util::Error Kali::AddNewTorrents(Kali work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + kCurrentPath;
  return SubmitLinks(
      submission, work, [](const std::string& text) { return Contains(text, ".torrent"); },
      "%s/%s");
}

}  // namespace distros
