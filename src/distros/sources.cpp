#include "distros/sources.h"

#include <chrono>
#include <cstdio>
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
#include "readers/release_shape.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace distros {
namespace {

// What each source kind reads for one run.
struct Run {
  const Distro& distro;
  std::string_view release;  // empty for a distribution that takes none
  common::Submission& submission;
};

// Whether a source that changed at release `from` (none: it never did)
// reads its later form for `release`.
bool IsFrom(const Distro& distro, std::string_view release, std::string_view from) {
  return !from.empty() && !release.empty() && distro.CompareReleases(release, from) >= 0;
}

util::Error Add(const FixedAddresses& fixed, const Run& run) {
  return common::SubmitTemplates(
      run.submission,
      IsFrom(run.distro, run.release, fixed.later_from) ? fixed.later_torrents : fixed.torrents,
      {run.distro.origin, fixed.base, run.release, run.release});
}

// The address of a link whose target names a file of `page`'s host that
// `files` takes for `release`, read against the page; none for any other
// link, and for a file whose name carries another version than `release` or
// one of its point releases (a folder may list an older release's image
// beside the release's own).
readers::LinkTargetAddress TargetAddress(const TargetFiles& files, const Distro& distro,
                                         std::string_view release, const std::string& page) {
  std::string opens =
      files.opens != nullptr ? common::FillTemplate(files.opens, {release}) : std::string();
  // A codename (Ubuntu's "noble") names a folder, not a version its files'
  // names carry: the folder's files are taken as they are.
  const bool names_version = !release.empty() && release[0] >= '0' && release[0] <= '9';
  return [files, &distro, names_version, release = std::string(release), opens = std::move(opens),
          page, listing = readers::ListingPage(page)](
             const readers::Link& link) -> std::optional<std::string> {
    const std::optional<std::string> file = listing.EntryOf(link.target);
    if (!file || !file->starts_with(opens) || !file->ends_with(files.ends) ||
        readers::IsPreRelease(*file) || (files.takes != nullptr && !files.takes(*file)))
      return std::nullopt;
    if (names_version) {
      const std::optional<std::string> carried =
          readers::ReadRelease(distro.releases.in_names, *file);
      if (!carried || !readers::ReleaseWithinLine(*carried, release)) return std::nullopt;
    }
    util::Result<std::string> address =
        http::ResolveLocation(page, link.target.substr(0, link.target.find('#')));
    if (!address.ok()) return std::nullopt;
    return address.value() + std::string(files.append);
  };
}

// The links of one index page that `links` takes for `release`, joined to
// the page.
util::Result<std::vector<std::string>> PageLinks(const IndexLinks& links, const Distro& distro,
                                                 std::string_view release, const std::string& page,
                                                 readers::PagesBudget& budget) {
  util::Result<std::string> html = readers::GetBody(page, distro.request_headers);
  if (!html.ok()) return html.error();
  util::Result<std::vector<std::string>> found =
      !links.targets ? readers::CollectPageLinks(
                           std::move(html.value()),
                           [&](const std::string& text) -> std::optional<std::string> {
                             const bool taken = links.link_test != nullptr
                                                    ? links.link_test(text, release)
                                                    : readers::Contains(text, links.link_holds);
                             if (!taken) return std::nullopt;
                             return common::FillTemplate(links.join, {page, text});
                           },
                           budget)
                     : readers::CollectPageLinkTargets(
                           std::move(html.value()),
                           TargetAddress(*links.targets, distro, release, page), budget);
  if (!found.ok())
    return util::Error::Of(http::ClientErrorText("Get", page, found.error().message()));
  return found;
}

util::Result<FoundLinks> FindLinks(const IndexLinks& links, const Distro& distro,
                                   std::string_view release) {
  const bool later = IsFrom(distro, release, links.later_from);
  FoundLinks found;
  // Every page is read before anything is submitted, so the pages share one
  // budget: what the first ones keep cannot be had again by the next.
  readers::PagesBudget budget;
  for (const char* page_template : later ? links.later_pages : links.pages) {
    const std::string page = common::FillTemplate(page_template, {distro.origin, release});
    util::Result<std::vector<std::string>> on_page =
        PageLinks(links, distro, release, page, budget);
    if (!on_page.ok()) return on_page.error();
    for (std::string& url : on_page.value()) found.addresses.push_back(std::move(url));
    found.where += (found.where.empty() ? "" : ", ") + page;
  }
  return found;
}

util::Error Add(const IndexLinks& links, const Run& run) {
  util::Result<FoundLinks> found = FindLinks(links, run.distro, run.release);
  if (!found.ok()) return found.error();
  return common::SubmitFound(run.submission, found.value().addresses, run.release,
                             found.value().where);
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
  util::Result<std::string> text = readers::GetBody(address, run.distro.request_headers,
                                                    readers::ReadFailure::kReadingResponseBody);
  if (!text.ok()) return text.error();
  // One more than a release may have tells that the feed offers too many.
  auto urls = readers::DownloadUrls(text.value(), address, common::kMaxTorrentsOfRelease + 1);
  if (!urls.ok()) return urls.error();
  // The assets before one that gives no address are still added, in order;
  // its error then ends the run.
  std::vector<std::string> addresses;
  util::Error unusable = util::Error::Ok();
  for (size_t i = 0; i < urls.value().kept.size() && !unusable; ++i) {
    util::Result<std::string> one = readers::AddressOf(urls.value().kept[i], i + 1);
    if (one.ok())
      addresses.push_back(std::move(one.value()));
    else
      unusable = one.error();
  }
  if (unusable && addresses.empty()) return unusable;
  if (util::Error failed =
          common::SubmitFound(run.submission, addresses, urls.value().texts, run.release, address))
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

// The day `days` after a date "YYYY-MM-DD", written the same way; none for
// a text that is no date.
std::optional<std::string> DaysLater(std::string_view date, unsigned days) {
  const std::optional<std::chrono::year_month_day> day = readers::CalendarDay(date);
  if (!day) return std::nullopt;
  const std::chrono::year_month_day later{std::chrono::sys_days(*day) + std::chrono::days(days)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(later.year()),
                static_cast<unsigned>(later.month()), static_cast<unsigned>(later.day()));
  return std::string(text);
}

// The oldest of an index's folders "VARIANT-DATE/" dated from `first` to
// `last`, or none.
std::optional<std::string> OldestFolderWithin(const std::vector<std::string>& entries,
                                              std::string_view variant, std::string_view first,
                                              std::string_view last) {
  const std::string opening = std::string(variant) + "-";
  const readers::ReleaseShape shape[] = {
      {.opening = opening, .form = readers::ReleaseForm::kDate, .closing = "/"}};
  std::optional<std::string> oldest;
  std::optional<std::string> oldest_date;
  for (const std::string& entry : entries) {
    const std::optional<std::string> date = readers::ReadRelease(shape, entry);
    if (!date || *date < first || *date > last || (oldest_date && *date >= *oldest_date)) continue;
    oldest = entry;
    oldest_date = date;
  }
  return oldest;
}

util::Error Add(const DatedFolders& dated, const Run& run) {
  const std::optional<std::string> last = DaysLater(run.release, dated.days_after);
  if (!last)
    return util::Error::Of("release " + util::Printable(run.release) +
                           " is no date: the releases of " + std::string(run.distro.word) +
                           " are written YYYY-MM-DD");
  FoundLinks found;
  readers::PagesBudget budget;
  for (std::string_view variant : dated.variants) {
    const std::string index = common::FillTemplate(dated.index, {run.distro.origin, variant});
    util::Result<std::string> html = readers::GetBody(index, run.distro.request_headers);
    if (!html.ok()) return html.error();
    util::Result<std::vector<std::string>> entries =
        readers::ListingEntries(std::move(html.value()), index, budget.bounds());
    if (!entries.ok()) return entries.error();
    found.where += (found.where.empty() ? "" : ", ") + index;
    const std::optional<std::string> folder =
        OldestFolderWithin(entries.value(), variant, run.release, *last);
    if (!folder) {
      util::Log("no folder dated " + std::string(run.release) + " to " + *last + " in " + index +
                ": " + std::string(variant) + " skipped");
      continue;
    }
    const std::string page = index + *folder;
    util::Result<std::string> listing = readers::GetBody(page, run.distro.request_headers);
    if (!listing.ok()) return listing.error();
    util::Result<std::vector<std::string>> on_page = readers::CollectPageLinkTargets(
        std::move(listing.value()), TargetAddress(dated.targets, run.distro, run.release, page),
        budget);
    if (!on_page.ok())
      return util::Error::Of(http::ClientErrorText("Get", page, on_page.error().message()));
    for (std::string& url : on_page.value()) found.addresses.push_back(std::move(url));
  }
  return common::SubmitFound(run.submission, found.addresses, run.release, found.where);
}

}  // namespace

util::Error AddNewTorrents(const Distro& distro, const common::Record& record,
                           common::Submission& submission) {
  const Run run{.distro = distro,
                .release = record.release ? std::string_view(*record.release) : "",
                .submission = submission};
  return std::visit([&](const auto& source) { return Add(source, run); }, distro.source);
}

util::Result<std::optional<FoundLinks>> LinkedTorrentsOf(const Distro& distro,
                                                         std::string_view release) {
  const IndexLinks* links = std::get_if<IndexLinks>(&distro.source);
  if (links == nullptr) return std::optional<FoundLinks>();
  util::Result<FoundLinks> found = FindLinks(*links, distro, release);
  if (found.ok() && !found.value().addresses.empty())
    return std::optional<FoundLinks>(std::move(found.value()));
  if (found.ok() || found.error().kind() == util::ErrorKind::kNotFound)
    return std::optional<FoundLinks>();
  return found.error();
}

}  // namespace distros
