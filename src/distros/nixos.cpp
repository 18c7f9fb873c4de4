/*
 * Reads the release feed, takes the download addresses out of it and submits them in one call. The
 * record is taken by value, so setting its URL leaves the caller's copy alone.
 */
#include "distros/nixos.h"

#include <memory>
#include <string>

#include "common/submission.h"
#include "readers/get_response.h"
#include "readers/release_feed.h"

namespace distros {

util::Error Nixos::AddNewTorrents(Nixos work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + kFeedPath;
  util::Result<std::unique_ptr<http::BodyStream>> body =
      readers::GetResponse(work.URL, kRequestHeaders);
  if (!body.ok()) return body.error();
  util::Result<std::string> text = http::ReadAll(*body.value());
  if (!text.ok())
    return util::Error::Of("Error reading response body: " + text.error().message(),
                           util::Trailer::kBlankLine);
  auto urls = readers::DownloadUrls(text.value(), work.URL);
  if (!urls.ok()) return urls.error();
  // The assets before one that gives no address are still added, in order;
  // its error then ends the run.
  std::vector<std::string> addresses;
  util::Error unusable = util::Error::Ok();
  // Stops at the first asset without an address. If the second of three has none, only the first
  // is submitted, and the error counts positions from 1, so it is given 2.
  for (size_t i = 0; i < urls.value().size() && !unusable; ++i) {
    util::Result<std::string> address = readers::AddressOf(urls.value()[i], i + 1);
    if (address.ok())
      addresses.push_back(std::move(address.value()));
    else
      unusable = address.error();
  }
  if (unusable && addresses.empty()) return unusable;
  // A failed submission takes precedence over the asset error, which is returned only once the
  // submission has succeeded.
  if (util::Error failed = common::SubmitFound(submission, addresses, work.Relver, work.URL))
    return failed;
  return unusable;
}

}  // namespace distros
