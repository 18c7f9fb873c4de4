#include "distros/fedora.h"

#include <string>

#include "distros/index_page.h"

namespace distros {

using index_page::Contains;

util::Error Fedora::AddNewTorrents(Fedora work, common::Submission& submission) {
  const std::string torrent_substr = work.Relver + ".torrent";
  work.URL = kOrigin;
  return index_page::SubmitLinks(
      submission, work, [&](const std::string& text) { return Contains(text, torrent_substr); },
      "%s/torrents/%s");
}

}  // namespace distros
