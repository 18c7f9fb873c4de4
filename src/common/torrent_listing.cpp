#include "common/torrent_listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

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

// What the log line of a torrent removed without its data adds.
constexpr std::string_view kFilesStay = " (its files stay: another torrent uses them)";

// The hashes of `hashes` the daemon still holds, from one torrent-get of them.
util::Result<std::vector<std::string>> StillHeld(transmission::Client& client,
                                                 const std::vector<std::string>& hashes) {
  static constexpr const char* kFields[] = {"hashString"};
  std::vector<std::string> held;
  const auto keep = [&](const nlohmann::json& torrent) -> std::optional<std::string> {
    if (const std::string* hash = StringField(torrent, "hashString")) held.push_back(*hash);
    return std::nullopt;
  };
  if (util::Error failed = TorrentGet(
          client, kFields, ListingForm::kObjects, keep, [&] { held.clear(); }, hashes))
    return failed;
  return held;
}

// One torrent-remove of `batch`, with its data or without, then a line for
// each torrent gone, `note` after its name.
util::Error RemoveBatch(transmission::Client& client,
                        const std::vector<const ListedTorrent*>& batch, bool with_data,
                        std::string_view note) {
  if (batch.empty()) return util::Error::Ok();
  std::vector<std::string> hashes;
  for (const ListedTorrent* torrent : batch) hashes.push_back(torrent->hash);
  const nlohmann::ordered_json arguments = {{"ids", hashes}, {"delete-local-data", with_data}};
  const util::Error failed = client.Call("torrent-remove", arguments)
                                 .outcome()
                                 .Wrap("'torrent-remove' rpc method failed: ");
  std::unordered_set<std::string> held;
  if (failed) {
    // An answer, a refusal too, says what was done; without one, only the
    // daemon's listing does.
    if (client.LastCallAnswered()) return failed;
    util::Result<std::vector<std::string>> still = StillHeld(client, hashes);
    if (!still.ok()) return failed;
    held.insert(still.value().begin(), still.value().end());
  }
  for (const ListedTorrent* torrent : batch)
    if (!held.contains(torrent->hash))
      util::Log(util::Printable(torrent->name) + " removed" + std::string(note));
  return failed;
}

}  // namespace

bool IsHashString(std::string_view text) {
  if (text.size() != kHashStringLength) return false;
  return std::all_of(text.begin(), text.end(), IsHexDigit);
}

util::Result<std::vector<ListedTorrent>> ListTorrents(transmission::Client& client,
                                                      std::initializer_list<const char*> fields,
                                                      ListingForm form,
                                                      std::span<const std::string> ids) {
  std::vector<const char*> asked = {"id", "name", "hashString"};
  asked.insert(asked.end(), fields.begin(), fields.end());
  const bool with_labels = std::any_of(fields.begin(), fields.end(), [](const char* field) {
    return std::string_view(field) == kLabelsField;
  });
  return ListRecords<ListedTorrent>(
      client, asked, form,
      [&](const nlohmann::json& entry) -> Reading<ListedTorrent> {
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
        if (const std::string* folder = StringField(entry, "downloadDir"))
          torrent.download_dir = *folder;
        torrent.status = NumberMember(entry, "status");
        torrent.error = NumberMember(entry, "error");
        if (const std::string* text = StringField(entry, "errorString"))
          torrent.error_string = *text;
        torrent.left_until_done = NumberMember(entry, "leftUntilDone");
        torrent.size_when_done = NumberMember(entry, "sizeWhenDone");
        torrent.total_size = NumberMember(entry, "totalSize");
        return std::optional(std::move(torrent));
      },
      ids);
}

util::Error RemoveListedTorrents(transmission::Client& client,
                                 const std::vector<ListedTorrent>& torrents,
                                 const std::vector<ListedTorrent>& listing) {
  std::unordered_set<std::string> removed;
  for (const ListedTorrent& torrent : torrents) removed.insert(torrent.hash);
  std::set<std::pair<std::string_view, std::string_view>> staying;  // folder and name
  for (const ListedTorrent& torrent : listing)
    if (!removed.contains(torrent.hash)) staying.emplace(torrent.download_dir, torrent.name);
  std::vector<const ListedTorrent*> with_data;
  std::vector<const ListedTorrent*> shared;
  for (const ListedTorrent& torrent : torrents)
    (staying.contains({torrent.download_dir, torrent.name}) ? shared : with_data)
        .push_back(&torrent);
  if (util::Error failed = RemoveBatch(client, with_data, true, "")) return failed;
  return RemoveBatch(client, shared, false, kFilesStay);
}

}  // namespace common
