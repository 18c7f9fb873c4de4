#include "common/submission.h"

#include "common/address_template.h"
#include "common/torrent_address.h"
#include "http/redaction.h"
#include "transmission/torrent_add.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace common {

util::Error SubmitTorrent(transmission::Client& client, const std::string& address) {
  if (!IsRemoteTorrentAddress(address))
    return util::Error::Of("refused torrent address " +
                           util::QuoteValue(http::RedactPassword(address)) +
                           ": not an absolute http or https address nor a magnet link");
  util::Result<transmission::TorrentAddAnswer> answer = transmission::TorrentAdd(client, address);
  if (!answer.ok()) return answer.error();
  const auto& torrent = answer.value().added ? answer.value().added : answer.value().duplicate;
  if (!torrent)
    return util::Error::Of(
        "RPC call went fine but neither 'torrent-added' nor 'torrent-duplicate' result payload "
        "were found");
  const auto name = torrent->is_object() ? torrent->find("name") : torrent->end();
  if (name == torrent->end() || !name->is_string())
    return util::Error::Of("the daemon's answer for the added torrent carries no name");
  util::Log(util::Printable(name->get_ref<const std::string&>()) + " added");
  return util::Error::Ok();
}

util::Error SubmitTorrents(transmission::Client& client,
                           const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    if (util::Error failed = SubmitTorrent(client, address)) return failed;
  }
  return util::Error::Ok();
}

util::Error SubmitTemplates(transmission::Client& client, std::span<const char* const> formats,
                            std::initializer_list<std::string_view> args) {
  std::vector<std::string> addresses;
  for (const char* format : formats) addresses.push_back(FillTemplate(format, args));
  return SubmitTorrents(client, addresses);
}

}  // namespace common
