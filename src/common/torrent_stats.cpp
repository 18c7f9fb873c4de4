#include "common/torrent_stats.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

#include "common/torrent_get.h"

namespace common {
namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t Count(const nlohmann::json& entry, const char* name) {
  const auto member = entry.find(name);
  if (member == entry.end()) return 0;
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  if (member->is_number_integer()) return std::max<int64_t>(member->get<int64_t>(), 0);
  if (member->is_number_float()) {
    const double value = member->get<double>();
    if (!(value > 0)) return 0;  // NaN too
    // 2^64 itself is past the most; doubles just under it convert exactly.
    if (value >= 18446744073709551616.0) return kMost;
    return static_cast<uint64_t>(value);
  }
  return 0;
}

std::string Text(const nlohmann::json& entry, const char* name) {
  const std::string* text = StringField(entry, name);
  return text != nullptr ? *text : std::string();
}

bool SizeKnown(const nlohmann::json& entry) {
  const auto metadata = entry.find("metadataPercentComplete");
  return metadata == entry.end() || !metadata->is_number() || metadata->get<double>() >= 1;
}

TorrentStats Read(const nlohmann::json& entry) {
  TorrentStats stats;
  stats.id = Count(entry, "id");
  stats.name = Text(entry, "name");
  stats.hash = Text(entry, "hashString");
  stats.size = Count(entry, "sizeWhenDone");
  stats.size_known = SizeKnown(entry);
  stats.downloaded = stats.size - std::min(stats.size, Count(entry, "leftUntilDone"));
  stats.uploaded = Count(entry, "uploadedEver");
  stats.peers = Count(entry, "peersConnected");
  stats.upload_rate = Count(entry, "rateUpload");
  stats.added_date = Count(entry, "addedDate");
  if (const auto status = entry.find("status");
      status != entry.end() && status->is_number_integer())
    stats.status = status->get<int64_t>();
  const auto stalled = entry.find("isStalled");
  stats.stalled = stalled != entry.end() && stalled->is_boolean() && stalled->get<bool>();
  // The daemon's codes: 0 none, 1 a tracker's warning, 2 a tracker's
  // error, 3 a local error.
  const uint64_t error = Count(entry, "error");
  stats.warned = error == 1;
  stats.in_error = error > 1;
  stats.error_text = Text(entry, "errorString");
  if (const auto labels = entry.find("labels"); labels != entry.end() && labels->is_array())
    for (const nlohmann::json& label : *labels)
      if (label.is_string()) stats.labels.push_back(label.get<std::string>());
  stats.download_dir = Text(entry, "downloadDir");
  return stats;
}

}  // namespace

util::Result<std::vector<TorrentStats>> ListTorrentStats(transmission::Client& client,
                                                         StatsDetail detail) {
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
  return ListRecords<TorrentStats>(client, fields, ListingForm::kTable,
                                   [](const nlohmann::json& entry) -> Reading<TorrentStats> {
                                     return std::optional<TorrentStats>(Read(entry));
                                   });
}

}  // namespace common
