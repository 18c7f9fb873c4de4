/*
 * Turns each torrent of a table-form torrent-get into a TorrentStats and passes it straight to the
 * caller, storing none here. ReadTorrentStats picks a field list by detail, works out the place of
 * each field once, and lets Read fill a record from every entry through small converters that
 * replace odd values with defaults. The field list sent and the one the places come from must be
 * the same, or values would land in the wrong members.
 */
#include "common/torrent_stats.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "common/torrent_get.h"

namespace common {
namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// Branches on how the JSON number is stored: unsigned values pass unchanged, signed ones are
// raised to at least 0 (-5 gives 0), and floats are cut to whole numbers (1.9 gives 1).
uint64_t Count(const nlohmann::json* member) {
  if (member == nullptr) return 0;
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  if (member->is_number_integer()) return std::max<int64_t>(member->get<int64_t>(), 0);
  if (member->is_number_float()) {
    const double value = member->get<double>();
    if (!(value > 0)) return 0;  // NaN too
    // 2^64 itself is past the most; doubles just under it convert exactly.
    if (value >= 18446744073709551616.0) return kMost;
    // Both bounds are checked first because converting a double outside the range of uint64_t is
    // undefined behaviour.
    return static_cast<uint64_t>(value);
  }
  return 0;
}

// Moves the text out of the entry, so a given field can be read this way only once per torrent.
std::string Text(TorrentFields entry, size_t place) {
  std::string* text = StringField(entry, place);
  return text != nullptr ? std::move(*text) : std::string();
}

// Only a number below 1 makes the size unknown: 0.4 gives false, while 1, a missing field or a
// text gives true.
bool SizeKnown(const nlohmann::json* metadata) {
  return metadata == nullptr || !metadata->is_number() || metadata->get<double>() >= 1;
}

// Where each field of TorrentStats is among the asked ones: a field left
// out of them reads as one the daemon did not give.
struct StatsPlaces {
  // With the nine sum fields, "id" is not found and gets place 9, one past the end, so FieldAt
  // returns nullptr and the id stays 0.
  explicit StatsPlaces(std::span<const char* const> asked)
      : id(FieldPlace(asked, "id")),
        name(FieldPlace(asked, "name")),
        hash(FieldPlace(asked, "hashString")),
        size(FieldPlace(asked, "sizeWhenDone")),
        left(FieldPlace(asked, "leftUntilDone")),
        uploaded(FieldPlace(asked, "uploadedEver")),
        peers(FieldPlace(asked, "peersConnected")),
        upload_rate(FieldPlace(asked, "rateUpload")),
        added_date(FieldPlace(asked, "addedDate")),
        status(FieldPlace(asked, "status")),
        stalled(FieldPlace(asked, "isStalled")),
        error(FieldPlace(asked, "error")),
        error_text(FieldPlace(asked, "errorString")),
        labels(FieldPlace(asked, "labels")),
        metadata(FieldPlace(asked, "metadataPercentComplete")),
        download_dir(FieldPlace(asked, "downloadDir")) {}
  size_t id, name, hash, size, left, uploaded, peers, upload_rate, added_date, status, stalled,
      error, error_text, labels, metadata, download_dir;
};

TorrentStats Read(TorrentFields entry, const StatsPlaces& at) {
  TorrentStats stats;
  stats.id = Count(FieldAt(entry, at.id));
  stats.name = Text(entry, at.name);
  stats.hash = Text(entry, at.hash);
  stats.size = Count(FieldAt(entry, at.size));
  stats.size_known = SizeKnown(FieldAt(entry, at.metadata));
  // Capping what is left at the size keeps the unsigned subtraction from wrapping: size 100 with
  // 30 left gives 70, with 120 left gives 0.
  stats.downloaded = stats.size - std::min(stats.size, Count(FieldAt(entry, at.left)));
  stats.uploaded = Count(FieldAt(entry, at.uploaded));
  stats.peers = Count(FieldAt(entry, at.peers));
  stats.upload_rate = Count(FieldAt(entry, at.upload_rate));
  stats.added_date = Count(FieldAt(entry, at.added_date));
  // Count is not used here, since it would turn a missing status into 0, which is the code for
  // stopped; the default of -1 stays instead.
  if (const nlohmann::json* status = FieldAt(entry, at.status);
      status != nullptr && status->is_number_integer())
    stats.status = status->get<int64_t>();
  const nlohmann::json* stalled = FieldAt(entry, at.stalled);
  stats.stalled = stalled != nullptr && stalled->is_boolean() && stalled->get<bool>();
  // The daemon's codes: 0 none, 1 a tracker's warning, 2 a tracker's
  // error, 3 a local error.
  const uint64_t error = Count(FieldAt(entry, at.error));
  stats.warned = error == 1;
  stats.in_error = error > 1;
  stats.error_text = Text(entry, at.error_text);
  // An entry of the list that is no text is skipped and the rest are kept, whereas ListTorrents
  // rejects the answer for it.
  if (nlohmann::json* labels = FieldAt(entry, at.labels); labels != nullptr && labels->is_array())
    for (nlohmann::json& label : *labels)
      if (label.is_string()) stats.labels.push_back(std::move(label.get_ref<std::string&>()));
  stats.download_dir = Text(entry, at.download_dir);
  return stats;
}

}  // namespace

util::Error ReadTorrentStats(transmission::Client& client, StatsDetail detail,
                             const std::function<void(TorrentStats&& torrent)>& take,
                             const std::function<void()>& forget) {
  static constexpr const char* kSumFields[] = {
      "name",       "sizeWhenDone", "leftUntilDone", "uploadedEver",           "peersConnected",
      "rateUpload", "isStalled",    "error",         "metadataPercentComplete"};
  static constexpr const char* kEachTorrentFields[] = {
      "id",           "name",           "hashString",  "sizeWhenDone", "leftUntilDone",
      "uploadedEver", "peersConnected", "rateUpload",  "addedDate",    "status",
      "isStalled",    "error",          "errorString", "labels",       "metadataPercentComplete",
      "downloadDir"};
  const std::span<const char* const> fields =
      detail == StatsDetail::kSums ? std::span<const char* const>(kSumFields)
                                   : std::span<const char* const>(kEachTorrentFields);
  const StatsPlaces at(fields);
  return TorrentGet(
      client, fields, ListingForm::kTable,
      [&](TorrentFields entry) -> std::optional<std::string> {
        // Read has a default for every field, so no torrent is reported as wrong from here.
        take(Read(entry, at));
        return std::nullopt;
      },
      forget);
}

}  // namespace common
