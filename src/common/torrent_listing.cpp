#include "common/torrent_listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/torrent_get.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace common {
namespace {

// A torrent's info hash as the daemon writes it: the 20 bytes of a SHA-1
// digest in hex.
constexpr size_t kHashStringLength = 40;

constexpr const char* kLabelsField = "labels";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<double> NumberMember(const nlohmann::json& entry, const char* name) {
  const auto member = entry.find(name);
  if (member == entry.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

// The torrent's labels, or what is wrong with them (the reason ListingReader
// tells after the entry's number).
util::Result<std::vector<std::string>> Labels(const nlohmann::json& entry) {
  const auto labels = entry.find(kLabelsField);
  if (labels == entry.end()) return util::Error::Of("has no \"labels\"");
  if (!labels->is_array())
    return util::Error::Of(std::string("has \"labels\" as ") + labels->type_name() +
                           ", not an array");
  std::vector<std::string> texts;
  for (const nlohmann::json& label : *labels) {
    if (!label.is_string())
      return util::Error::Of("has label " + std::to_string(texts.size() + 1) + " as " +
                             label.type_name() + ", not a string");
    texts.push_back(label.get<std::string>());
  }
  return texts;
}

}  // namespace

bool IsHashString(std::string_view text) {
  if (text.size() != kHashStringLength) return false;
  return std::all_of(text.begin(), text.end(), IsHexDigit);
}

util::Result<std::vector<ListedTorrent>> ListTorrents(transmission::Client& client,
                                                      std::initializer_list<const char*> fields,
                                                      ListingForm form) {
  std::vector<const char*> asked = {"id", "name", "hashString"};
  asked.insert(asked.end(), fields.begin(), fields.end());
  const bool with_labels = std::any_of(fields.begin(), fields.end(), [](const char* field) {
    return std::string_view(field) == kLabelsField;
  });
  return ListRecords<ListedTorrent>(
      client, asked, form, [&](const nlohmann::json& entry) -> Reading<ListedTorrent> {
        ListedTorrent torrent{.hash = "", .name = "", .percent_done = std::nullopt};
        if (with_labels) {
          util::Result<std::vector<std::string>> labels = Labels(entry);
          if (!labels.ok()) return labels.error();
          torrent.labels = std::move(labels.value());
        }
        const std::string* hash = StringField(entry, "hashString");
        const std::string* name = StringField(entry, "name");
        if (hash == nullptr || !IsHashString(*hash) || name == nullptr)
          return std::optional<ListedTorrent>();
        torrent.hash = *hash;
        torrent.name = *name;
        torrent.percent_done = NumberMember(entry, "percentDone");
        torrent.status = NumberMember(entry, "status");
        torrent.error = NumberMember(entry, "error");
        if (const std::string* text = StringField(entry, "errorString"))
          torrent.error_string = *text;
        torrent.left_until_done = NumberMember(entry, "leftUntilDone");
        torrent.size_when_done = NumberMember(entry, "sizeWhenDone");
        torrent.total_size = NumberMember(entry, "totalSize");
        return std::optional(std::move(torrent));
      });
}

util::Error RemoveListedTorrents(transmission::Client& client,
                                 const std::vector<ListedTorrent>& torrents) {
  if (torrents.empty()) return util::Error::Ok();
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const ListedTorrent& torrent : torrents) ids.push_back(torrent.hash);
  const nlohmann::ordered_json arguments = {{"ids", ids}, {"delete-local-data", true}};
  if (util::Error failed = client.Call("torrent-remove", arguments).outcome())
    return failed.Wrap("'torrent-remove' rpc method failed: ");
  for (const ListedTorrent& torrent : torrents)
    util::Log(util::Printable(torrent.name) + " removed");
  return util::Error::Ok();
}

}  // namespace common
