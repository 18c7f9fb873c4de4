#include "common/torrent_get.h"

#include "common/listing_reader.h"

namespace common {

util::Error TorrentGet(transmission::Client& client, std::span<const char* const> fields,
                       ListingForm form, const ListingReader::Keep& keep,
                       const std::function<void()>& forget, std::span<const std::string> ids) {
  nlohmann::ordered_json asked = nlohmann::ordered_json::array();
  for (const char* field : fields) asked.push_back(field);
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
  if (!ids.empty()) arguments["ids"] = ids;
  arguments["fields"] = asked;
  if (form == ListingForm::kTable) arguments["format"] = "table";
  ListingReader listing(fields, form, keep, forget);
  util::Error failed = client.Call("torrent-get", arguments, listing);
  if (!failed) failed = listing.Verdict();
  return failed.Wrap("'torrent-get' rpc method failed: ");
}

const std::string* StringField(const nlohmann::json& torrent, const char* name) {
  const auto member = torrent.find(name);
  if (member == torrent.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

}  // namespace common
