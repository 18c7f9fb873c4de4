#include "common/torrent_get.h"

#include <string>

namespace common {

util::Error TorrentGet(transmission::Client& client, std::span<const char* const> fields,
                       const std::function<void(const nlohmann::json& torrent)>& visit) {
  nlohmann::ordered_json asked = nlohmann::ordered_json::array();
  for (const char* field : fields) asked.push_back(field);
  nlohmann::json arguments;
  if (util::Error failed = client.Call("torrent-get", {{"fields", asked}}, &arguments))
    return failed.Wrap("'torrent-get' rpc method failed: ");
  if (!arguments.is_object()) return util::Error::Ok();
  const auto torrents = arguments.find("torrents");
  if (torrents == arguments.end() || torrents->is_null()) return util::Error::Ok();
  if (!torrents->is_array())
    return util::Error::Of(
        std::string("'torrent-get' rpc method failed: can't unmarshall request answer body: "
                    "\"torrents\" is ") +
        torrents->type_name() + ", not an array");
  for (const nlohmann::json& torrent : *torrents)
    if (torrent.is_object()) visit(torrent);
  return util::Error::Ok();
}

const std::string* StringField(const nlohmann::json& torrent, const char* name) {
  const auto member = torrent.find(name);
  if (member == torrent.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

}  // namespace common
