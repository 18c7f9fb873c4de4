#include "distros/freebsd.h"

#include <memory>
#include <string>

#include "common/address_template.h"
#include "common/submission.h"
#include "http/client_error.h"
#include "readers/get_response.h"
#include "readers/magnet_list.h"

namespace distros {

util::Error FreeBSD::AddNewTorrents(FreeBSD work, common::Submission& submission) {
  work.URL =
      common::FillTemplate("%s%sFreeBSD-%s-R-magnet.txt", {kOrigin, kListFolder, work.Relver});
  util::Result<std::unique_ptr<http::BodyStream>> body = readers::GetResponse(work.URL);
  if (!body.ok()) return body.error();
  http::BodyStream& stream = *body.value();
  std::vector<std::string> links;
  const util::Error unread =
      readers::MagnetLinks([&](char* buffer, size_t size) { return stream.Read(buffer, size); },
                           links, stream.max_size());
  const util::Error unread_error =
      unread ? util::Error::Of(http::ClientErrorText("Get", work.URL, unread.message()))
             : util::Error::Ok();
  // A list broken before its first link found nothing for lack of reading.
  if (unread && links.empty()) return unread_error;
  // The links read before a break are still added; the run then fails, since
  // the list was not read to its end.
  if (util::Error failed = common::SubmitFound(submission, links, work.Relver, work.URL))
    return failed;
  if (unread) return unread_error;
  return util::Error::Ok();
}

}  // namespace distros
