/*
 * Reads an index page whole, picks and joins its links in one callback, and submits the result
 * under the record's release.
 */
#include "distros/index_links.h"

#include <memory>
#include <optional>
#include <utility>

#include "common/address_template.h"
#include "http/client_error.h"
#include "readers/get_response.h"

namespace distros {

util::Result<std::vector<std::string>> CollectLinks(
    const std::string& page_url, const std::function<bool(const std::string& text)>& accept,
    std::string_view join_format, readers::PagesBudget& budget) {
  util::Result<std::unique_ptr<http::BodyStream>> body = readers::GetResponse(page_url);
  if (!body.ok()) return body.error();
  util::Result<std::string> html = http::ReadAll(*body.value());
  if (!html.ok()) return html.error();
  util::Result<std::vector<std::string>> found = readers::CollectPageLinks(
      std::move(html.value()),
      [&](const std::string& text) -> std::optional<std::string> {
        // Returning nullopt leaves the link out; an accepted text comes back already joined to the
        // page address.
        if (!accept(text)) return std::nullopt;
        return common::FillTemplate(join_format, {page_url, text});
      },
      budget);
  // Fetch and body errors were returned unchanged above; an error of the link reader gets the page
  // address added here.
  if (!found.ok())
    return util::Error::Of(http::ClientErrorText("Get", page_url, found.error().message()));
  return found;
}

util::Error SubmitLinks(common::Submission& submission, const common::Record& work,
                        const std::function<bool(const std::string& text)>& accept,
                        std::string_view join_format) {
  // The budget is new for each call, while a direct caller of CollectLinks can carry one across
  // several pages.
  readers::PagesBudget budget;
  util::Result<std::vector<std::string>> torrent_urls =
      CollectLinks(work.URL, accept, join_format, budget);
  // A page that failed to read submits nothing.
  if (!torrent_urls.ok()) return torrent_urls.error();
  return common::SubmitFound(submission, torrent_urls.value(), work.Relver, work.URL);
}

}  // namespace distros
