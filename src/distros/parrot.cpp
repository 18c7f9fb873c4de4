#include "distros/parrot.h"

#include <string>

#include "common/address_template.h"
#include "distros/index_page.h"

namespace distros {

using index_page::Contains;

util::Error Parrot::AddNewTorrents(Parrot work, common::Submission& submission) {
  work.URL = common::FillTemplate("%s/direct///parrot/iso/%s/", {kOrigin, work.Relver});
  return index_page::SubmitLinks(
      submission, work, [](const std::string& text) { return Contains(text, "torrent"); }, "%s/%s");
}

}  // namespace distros
