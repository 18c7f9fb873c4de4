#include "distros/parrot.h"

#include <string>

#include "common/address_template.h"
#include "distros/index_page.h"

namespace parrot {

using index_page::Contains;

util::Error Parrot::AddNewTorrents(transmission::Client& client) const {
  Parrot work = *this;
  work.URL = common::FillTemplate("%s/direct///parrot/iso/%s/", {kOrigin, work.Relver});
  return index_page::SubmitLinks(
      client, work.URL, [](const std::string& text) { return Contains(text, "torrent"); },
      "%s/%s");
}

}  // namespace parrot
