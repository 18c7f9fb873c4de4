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

std::optional<double> NumberField(TorrentFields entry, size_t place) {
  const nlohmann::json* member = FieldAt(entry, place);
  if (member == nullptr || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

// The torrent's labels, or what is wrong with them (the reason ListingReader
// tells after the entry's number).
util::Result<std::vector<std::string>> Labels(nlohmann::json* labels) {
  if (labels == nullptr) return util::Error::Of("has no \"labels\"");
  if (!labels->is_array())
    return util::Error::Of(std::string("has \"labels\" as ") + labels->type_name() +
                           ", not an array");
  std::vector<std::string> texts;
  for (nlohmann::json& label : *labels) {
    if (!label.is_string())
      return util::Error::Of("has label " + std::to_string(texts.size() + 1) + " as " +
                             label.type_name() + ", not a string");
    texts.push_back(std::move(label.get_ref<std::string&>()));
  }
  return texts;
}

// Where each field ListTorrents reads is among the asked ones.
struct ListedPlaces {
  explicit ListedPlaces(std::span<const char* const> asked)
      : hash(FieldPlace(asked, "hashString")),
        name(FieldPlace(asked, "name")),
        percent_done(FieldPlace(asked, "percentDone")),
        labels(FieldPlace(asked, kLabelsField)),
        download_dir(FieldPlace(asked, "downloadDir")),
        status(FieldPlace(asked, "status")),
        error(FieldPlace(asked, "error")),
        error_string(FieldPlace(asked, "errorString")),
        left_until_done(FieldPlace(asked, "leftUntilDone")),
        size_when_done(FieldPlace(asked, "sizeWhenDone")),
        total_size(FieldPlace(asked, "totalSize")),
        with_labels(labels < asked.size()) {}
  size_t hash, name, percent_done, labels, download_dir, status, error, error_string,
      left_until_done, size_when_done, total_size;
  bool with_labels;
};

// What the log line of a torrent removed without its data adds.
constexpr std::string_view kFilesStay = " (its files stay: another torrent uses them)";

// The hashes of `hashes` the daemon still holds, from one torrent-get of them.
util::Result<std::vector<std::string>> StillHeld(transmission::Client& client,
                                                 const std::vector<std::string>& hashes) {
  static constexpr const char* kFields[] = {"hashString"};
  std::vector<std::string> held;
  const auto keep = [&](TorrentFields torrent) -> std::optional<std::string> {
    if (std::string* hash = StringField(torrent, 0)) held.push_back(std::move(*hash));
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
  std::vector<std::string> lines;
  for (const ListedTorrent* torrent : batch)
    if (!held.contains(torrent->hash))
      lines.push_back(util::Printable(torrent->name) + " removed" + std::string(note));
  util::LogAll(lines);
  return failed;
}

}  // namespace

bool IsHashString(std::string_view text) {
  if (text.size() != kHashStringLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

util::Result<std::vector<ListedTorrent>> ListTorrents(
    transmission::Client& client, std::initializer_list<const char*> fields, ListingForm form,
    const std::function<bool(std::string_view name)>& wanted, std::span<const std::string> ids) {
  std::vector<const char*> asked = {"id", "name", "hashString"};
  asked.insert(asked.end(), fields.begin(), fields.end());
  const ListedPlaces at(asked);
  return ListRecords<ListedTorrent>(
      client, asked, form,
      [&](TorrentFields entry) -> Reading<ListedTorrent> {
        ListedTorrent torrent{.hash = "", .name = "", .percent_done = std::nullopt};
        if (at.with_labels) {
          util::Result<std::vector<std::string>> labels = Labels(FieldAt(entry, at.labels));
          if (!labels.ok()) return labels.error();
          torrent.labels = std::move(labels.value());
        }
        std::string* hash = StringField(entry, at.hash);
        std::string* name = StringField(entry, at.name);
        if (hash == nullptr || !IsHashString(*hash) || name == nullptr ||
            (wanted && !wanted(*name)))
          return std::optional<ListedTorrent>();
        torrent.hash = std::move(*hash);
        torrent.name = std::move(*name);
        torrent.percent_done = NumberField(entry, at.percent_done);
        if (std::string* folder = StringField(entry, at.download_dir))
          torrent.download_dir = std::move(*folder);
        torrent.status = NumberField(entry, at.status);
        torrent.error = NumberField(entry, at.error);
        if (std::string* text = StringField(entry, at.error_string))
          torrent.error_string = std::move(*text);
        torrent.left_until_done = NumberField(entry, at.left_until_done);
        torrent.size_when_done = NumberField(entry, at.size_when_done);
        torrent.total_size = NumberField(entry, at.total_size);
        return std::optional(std::move(torrent));
      },
      ids);
}

util::Error RemoveListedTorrents(transmission::Client& client,
                                 const std::vector<ListedTorrent>& torrents,
                                 const std::vector<ListedTorrent>& listing) {
  std::unordered_set<std::string_view> removed;
  std::unordered_set<std::string_view> removed_names;
  for (const ListedTorrent& torrent : torrents) {
    removed.insert(torrent.hash);
    removed_names.insert(torrent.name);
  }
  // Of the torrents that stay, only those named as one removed can share its
  // files: the name is looked at first, which passes over nearly all of a
  // large listing at the cost of one lookup each.
  std::set<std::pair<std::string_view, std::string_view>> staying;  // folder and name
  for (const ListedTorrent& torrent : listing)
    if (removed_names.contains(torrent.name) && !removed.contains(torrent.hash))
      staying.emplace(torrent.download_dir, torrent.name);
  std::vector<const ListedTorrent*> with_data;
  std::vector<const ListedTorrent*> shared;
  for (const ListedTorrent& torrent : torrents)
    (staying.contains({torrent.download_dir, torrent.name}) ? shared : with_data)
        .push_back(&torrent);
  if (util::Error failed = RemoveBatch(client, with_data, true, "")) return failed;
  return RemoveBatch(client, shared, false, kFilesStay);
}

}  // namespace common
