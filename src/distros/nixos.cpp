#include "distros/nixos.h"

#include <memory>
#include <string>

#include "common/get_response.h"
#include "common/submission.h"
#include "distros/release_feed.h"

namespace distros {

util::Error Nixos::AddNewTorrents(Nixos work, common::Submission& submission) {
  work.URL = std::string(kOrigin) + kFeedPath;
  util::Result<std::unique_ptr<http::BodyStream>> body = common::GetResponse(work.URL);
  if (!body.ok()) return body.error();
  util::Result<std::string> text = http::ReadAll(*body.value());
  if (!text.ok())
    return util::Error::Of("Error reading response body: " + text.error().message(),
                           util::Trailer::kBlankLine);
  auto urls = release_feed::DownloadUrls(text.value(), work.URL);
  if (!urls.ok()) return urls.error();
  for (size_t i = 0; i < urls.value().size(); ++i) {
    util::Result<std::string> address = release_feed::AddressOf(urls.value()[i], i + 1);
    if (!address.ok()) return address.error();
    if (util::Error failed = common::SubmitTorrent(submission, address.value())) return failed;
  }
  return util::Error::Ok();
}

}  // namespace distros
