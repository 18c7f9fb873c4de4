/*
 * Sends one torrent-get and passes the answer through a ListingReader, which hands each torrent to
 * the caller's callback. Values are then found by position: FieldPlace turns a name into an index,
 * which FieldAt and StringField apply to each torrent. Such an index holds only for the same field
 * list, in the same order, as was sent.
 */
#include "common/torrent_get.h"

#include <algorithm>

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
  // A failed call keeps its own error; the reader's verdict is asked only after the call
  // succeeded.
  if (!failed) failed = listing.Verdict();
  return failed.Wrap("'torrent-get' rpc method failed: ");
}

size_t FieldPlace(std::span<const char* const> fields, std::string_view name) {
  return std::find(fields.begin(), fields.end(), name) - fields.begin();
}

nlohmann::json* FieldAt(TorrentFields torrent, size_t place) {
  if (place >= torrent.size() || torrent[place].is_discarded()) return nullptr;
  return &torrent[place];
}

std::string* StringField(TorrentFields torrent, size_t place) {
  nlohmann::json* value = FieldAt(torrent, place);
  if (value == nullptr || !value->is_string()) return nullptr;
  return &value->get_ref<std::string&>();
}

}  // namespace common
