#include "distros/kali.h"

#include <string>

#include "distros/index_page.h"

namespace kali {

using index_page::Contains;

util::Error Kali::AddNewTorrents(transmission::Client& client) const {
  Kali work = *this;
  work.URL = std::string(kOrigin) + "/base-images/current";
  return index_page::SubmitLinks(
      client, work.URL, [](const std::string& text) { return Contains(text, ".torrent"); },
      "%s/%s");
}

}  // namespace kali
