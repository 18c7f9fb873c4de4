#include "distros/qubes.h"

#include <string>

#include "distros/index_page.h"

namespace qubes {

using index_page::Contains;

util::Error Qubes::AddNewTorrents(transmission::Client& client) const {
  Qubes work = *this;
  work.URL = std::string(kOrigin) + "/qubes/iso/";
  return index_page::SubmitLinks(
      client, work.URL,
      [&](const std::string& text) {
        return Contains(text, work.Relver) && Contains(text, "torrent") && !Contains(text, "rc");
      },
      "%s/%s");
}

}  // namespace qubes
