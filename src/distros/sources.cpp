#include "distros/sources.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/address_template.h"
#include "http/client_error.h"
#include "http/url.h"
#include "readers/get_response.h"
#include "readers/index_entry.h"
#include "readers/index_page.h"
#include "readers/magnet_list.h"
#include "readers/pre_release.h"
#include "readers/release_feed.h"
#include "readers/release_list.h"

namespace distros {
namespace {

// What each source kind reads for one run.
struct Run {
  const Distro& distro;
  std::string_view release;  // empty for a distribution that takes none
  common::Submission& submission;
};

util::Error Add(const FixedAddresses& fixed, const Run& run) {
  return common::SubmitTemplates(run.submission, fixed.torrents,
                                 {run.distro.origin, fixed.base, run.release, run.release});
}

// The address of a link whose target names a file of `page`'s host ending
// in `ends`, read against the page; none for any other link, and for a
// pre-release's file.
readers::LinkTargetAddress TargetAddress(std::string_view ends, const std::string& page) {
  return [ends, page, listing = readers::ListingPage(page)](
             const readers::Link& link) -> std::optional<std::string> {
    const std::optional<std::string> file = listing.EntryOf(link.target);
    if (!file || !file->ends_with(ends) || readers::IsPreRelease(*file)) return std::nullopt;
    util::Result<std::string> address =
        http::ResolveLocation(page, link.target.substr(0, link.target.find('#')));
    if (!address.ok()) return std::nullopt;
    return std::move(address.value());
  };
}

// The links of one index page that `links` takes, joined to the page.
util::Result<std::vector<std::string>> PageLinks(const IndexLinks& links, const Run& run,
                                                 const std::string& page,
                                                 readers::PagesBudget& budget) {
  util::Result<std::string> html = readers::GetBody(page, run.distro.request_headers);
  if (!html.ok()) return html.error();
  util::Result<std::vector<std::string>> found =
      links.target_ends.empty()
          ? readers::CollectPageLinks(
                std::move(html.value()),
                [&](const std::string& text) -> std::optional<std::string> {
                  const bool taken = links.link_test != nullptr
                                         ? links.link_test(text, run.release)
                                         : readers::Contains(text, links.link_holds);
                  if (!taken) return std::nullopt;
                  return common::FillTemplate(links.join, {page, text});
                },
                budget)
          : readers::CollectPageLinkTargets(std::move(html.value()),
                                            TargetAddress(links.target_ends, page), budget);
  if (!found.ok())
    return util::Error::Of(http::ClientErrorText("Get", page, found.error().message()));
  return found;
}

util::Error Add(const IndexLinks& links, const Run& run) {
  std::vector<std::string> torrent_urls;
  std::string pages;
  // Every page is read before anything is submitted, so the pages share one
  // budget: what the first ones keep cannot be had again by the next.
  readers::PagesBudget budget;
  for (const char* page_template : links.pages) {
    const std::string page = common::FillTemplate(page_template, {run.distro.origin, run.release});
    util::Result<std::vector<std::string>> found = PageLinks(links, run, page, budget);
    if (!found.ok()) return found.error();
    for (std::string& url : found.value()) torrent_urls.push_back(std::move(url));
    pages += (pages.empty() ? "" : ", ") + page;
  }
  return common::SubmitFound(run.submission, torrent_urls, run.release, pages);
}

util::Error Add(const MagnetList& list, const Run& run) {
  const std::string address = common::FillTemplate(list.list, {run.distro.origin, run.release});
  util::Result<std::unique_ptr<http::BodyStream>> body =
      readers::GetResponse(address, run.distro.request_headers);
  if (!body.ok()) return body.error();
  http::BodyStream& stream = *body.value();
  std::vector<std::string> links;
  const util::Error unread =
      readers::MagnetLinks([&](char* buffer, size_t size) { return stream.Read(buffer, size); },
                           links, stream.max_size());
  const util::Error unread_error =
      unread ? util::Error::Of(http::ClientErrorText("Get", address, unread.message()))
             : util::Error::Ok();
  // A list broken before its first link found nothing for lack of reading.
  if (unread && links.empty()) return unread_error;
  // The links read before a break are still added; the run then fails, since
  // the list was not read to its end.
  if (util::Error failed = common::SubmitFound(run.submission, links, run.release, address))
    return failed;
  return unread_error;
}

util::Error Add(const ReleaseFeed& feed, const Run& run) {
  const std::string address = std::string(run.distro.origin) + std::string(feed.path);
  util::Result<std::unique_ptr<http::BodyStream>> body =
      readers::GetResponse(address, run.distro.request_headers);
  if (!body.ok()) return body.error();
  util::Result<std::string> text = http::ReadAll(*body.value());
  if (!text.ok())
    return util::Error::Of("Error reading response body: " + text.error().message(),
                           util::Trailer::kBlankLine);
  auto urls = readers::DownloadUrls(text.value(), address);
  if (!urls.ok()) return urls.error();
  // The assets before one that gives no address are still added, in order;
  // its error then ends the run.
  std::vector<std::string> addresses;
  util::Error unusable = util::Error::Ok();
  for (size_t i = 0; i < urls.value().size() && !unusable; ++i) {
    util::Result<std::string> one = readers::AddressOf(urls.value()[i], i + 1);
    if (one.ok())
      addresses.push_back(std::move(one.value()));
    else
      unusable = one.error();
  }
  if (unusable && addresses.empty()) return unusable;
  if (util::Error failed = common::SubmitFound(run.submission, addresses, run.release, address))
    return failed;
  return unusable;
}

util::Error Add(const ReleaseList& list, const Run& run) {
  const std::string address = std::string(run.distro.origin) + std::string(list.path);
  util::Result<std::string> text = readers::GetBody(address, run.distro.request_headers);
  if (!text.ok()) return text.error();
  util::Result<std::string> torrent =
      readers::TorrentOfRelease(text.value(), address, run.release, run.distro.origin);
  if (!torrent.ok()) return torrent.error();
  return common::SubmitFound(run.submission, {std::move(torrent.value())}, run.release, address);
}

}  // namespace

util::Error AddNewTorrents(const Distro& distro, const common::Record& record,
                           common::Submission& submission) {
  const Run run{.distro = distro,
                .release = record.release ? std::string_view(*record.release) : "",
                .submission = submission};
  return std::visit([&](const auto& source) { return Add(source, run); }, distro.source);
}

}  // namespace distros
