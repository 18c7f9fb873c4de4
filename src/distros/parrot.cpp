/*
 * Builds the release's folder address from Relver, so "6.0" gives a path ending in "/iso/6.0/",
 * and submits links whose text contains "torrent".
 */
#include "distros/parrot.h"

#include <string>

#include "common/address_template.h"
#include "distros/index_links.h"

namespace distros {

using readers::Contains;

util::Error Parrot::AddNewTorrents(Parrot work, common::Submission& submission) {
  work.URL = common::FillTemplate("%s/direct///parrot/iso/%s/", {kOrigin, work.Relver});
  return SubmitLinks(
      submission, work, [](const std::string& text) { return Contains(text, "torrent"); }, "%s/%s");
}

}  // namespace distros
