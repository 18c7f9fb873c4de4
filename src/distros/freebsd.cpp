#include "distros/freebsd.h"

#include <memory>
#include <string>

#include "common/address_template.h"
#include "common/get_response.h"
#include "common/submission.h"
#include "distros/magnet_list.h"

namespace distros {

util::Error FreeBSD::AddNewTorrents(FreeBSD work, transmission::Client& client) {
  work.URL = common::FillTemplate("%s/~dorrin/FreeBSD-%s-R-magnet.txt", {kOrigin, work.Relver});
  util::Result<std::unique_ptr<http::BodyStream>> body = common::GetResponse(work.URL);
  if (!body.ok()) return body.error();
  http::BodyStream& stream = *body.value();
  const std::vector<std::string> links = magnet_list::MagnetLinks(
      [&](char* buffer, size_t size) { return stream.Read(buffer, size); });
  return common::SubmitTorrents(client, links);
}

}  // namespace distros
