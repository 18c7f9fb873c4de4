#include "distros/rocky.h"

#include <array>
#include <string>
#include <vector>

#include "common/address_template.h"
#include "common/submission.h"
#include "distros/index_page.h"

namespace distros {
namespace {

constexpr std::array<const char*, 4> kArchs = {"aarch64", "ppc64le", "s390x", "x86_64"};

}  // namespace

util::Error Rocky::AddNewTorrents(Rocky work, common::Submission& submission) {
  std::vector<std::string> torrent_urls;
  std::string pages;
  // Every page is read before anything is submitted, so the pages share one
  // budget: what the first ones keep cannot be had again by the next.
  index_page::PagesBudget budget;
  for (const char* arch : kArchs) {
    work.URL = common::FillTemplate("%s/pub/rocky/%s/isos/%s/", {kOrigin, work.Relver, arch});
    if (util::Error failed = index_page::CollectLinks(
            work.URL, [](const std::string& text) { return index_page::Contains(text, "torrent"); },
            "%s/%s", torrent_urls, budget))
      return failed;
    pages += (pages.empty() ? "" : ", ") + work.URL;
  }
  return common::SubmitFound(submission, torrent_urls, work.Relver, pages);
}

}  // namespace distros
