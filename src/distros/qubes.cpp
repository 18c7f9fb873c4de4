#include "distros/qubes.h"

#include <string>

#include "distros/index_page.h"

namespace distros {

using index_page::Contains;

util::Error Qubes::AddNewTorrents(Qubes work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + "/qubes/iso/";
  return index_page::SubmitLinks(
      submission, work,
      [&](const std::string& text) {
        return Contains(text, work.Relver) && Contains(text, "torrent") && !Contains(text, "rc");
      },
      "%s/%s");
}

}  // namespace distros
