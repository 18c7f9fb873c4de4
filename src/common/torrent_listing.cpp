#include "common/torrent_listing.h"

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

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsHashString(std::string_view text) {
  if (text.size() != kHashStringLength) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::optional<double> NumberMember(const nlohmann::json& entry, const char* name) {
  const auto member = entry.find(name);
  if (member == entry.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

}  // namespace

util::Result<std::vector<ListedTorrent>> ListTorrents(transmission::Client& client,
                                                      std::initializer_list<const char*> fields) {
  std::vector<const char*> asked = {"id", "name", "hashString"};
  asked.insert(asked.end(), fields.begin(), fields.end());
  return ListRecords<ListedTorrent>(
      client, asked, [](const nlohmann::json& entry) -> std::optional<ListedTorrent> {
        const std::string* hash = StringField(entry, "hashString");
        const std::string* name = StringField(entry, "name");
        if (hash == nullptr || !IsHashString(*hash) || name == nullptr) return std::nullopt;
        return ListedTorrent{*hash, *name, NumberMember(entry, "percentDone")};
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
