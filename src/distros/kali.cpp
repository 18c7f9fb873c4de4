#include "distros/kali.h"

#include <string>

#include "distros/index_page.h"

namespace distros {

using index_page::Contains;

util::Error Kali::AddNewTorrents(Kali work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + kCurrentPath;
  return index_page::SubmitLinks(
      submission, work, [](const std::string& text) { return Contains(text, ".torrent"); },
      "%s/%s");
}

}  // namespace distros
