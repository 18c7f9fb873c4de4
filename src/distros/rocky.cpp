#include "distros/rocky.h"

#include <array>
#include <string>
#include <vector>

#include "common/address_template.h"
#include "common/submission.h"
#include "distros/index_links.h"

namespace distros {
namespace {

constexpr std::array<const char*, 4> kArchs = {"aarch64", "ppc64le", "s390x", "x86_64"};

}  // namespace

util::Error Rocky::AddNewTorrents(Rocky work, common::Submission& submission) {
  std::vector<std::string> torrent_urls;
  std::string pages;
  // Every page is read before anything is submitted, so the pages share one
  // budget: what the first ones keep cannot be had again by the next.
  readers::PagesBudget budget;
  for (const char* arch : kArchs) {
    work.URL = common::FillTemplate("%s/pub/rocky/%s/isos/%s/", {kOrigin, work.Relver, arch});
    util::Result<std::vector<std::string>> found = CollectLinks(
        work.URL, [](const std::string& text) { return readers::Contains(text, "torrent"); },
        "%s/%s", budget);
    if (!found.ok()) return found.error();
    for (std::string& url : found.value()) torrent_urls.push_back(std::move(url));
    pages += (pages.empty() ? "" : ", ") + work.URL;
  }
  return common::SubmitFound(submission, torrent_urls, work.Relver, pages);
}

}  // namespace distros
