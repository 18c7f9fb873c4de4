#include "command/status/status_json.h"

#include <nlohmann/json.hpp>

#include "util/text_escape.h"

namespace command {
namespace {

using Json = nlohmann::ordered_json;

Json Ratio(uint64_t uploaded, uint64_t size) {
  if (size == 0) return nullptr;
  return static_cast<double>(uploaded) / static_cast<double>(size);
}

Json Counts(const Totals& totals) {
  return Json{{"torrents", totals.torrents},
              {"size", totals.size},
              {"downloaded", totals.downloaded},
              {"uploaded", totals.uploaded},
              {"ratio", Ratio(totals.uploaded, totals.size)},
              {"peers", totals.peers},
              {"upload_rate", totals.upload_rate},
              {"stalled_or_error", totals.troubled},
              {"size_unknown", totals.size_unknown}};
}

// The daemon's texts cut as they are where shown, so that no one of them
// makes the document as large as the daemon's answer, or larger.
Json Shown(const std::string& text) { return util::Shortened(text); }

Json ShownList(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(Shown(text));
  return list;
}

Json Torrent(const common::TorrentStats& torrent) {
  return Json{{"name", Shown(torrent.name)},
              {"hash", torrent.hash},
              {"state", TorrentState(torrent)},
              {"size", torrent.size},
              {"size_known", torrent.size_known},
              {"downloaded", torrent.downloaded},
              {"uploaded", torrent.uploaded},
              {"ratio", Ratio(torrent.uploaded, torrent.size)},
              {"peers", torrent.peers},
              {"upload_rate", torrent.upload_rate},
              {"added_date", torrent.added_date},
              {"error", torrent.in_error ? Shown(torrent.error_text) : Json(nullptr)},
              {"warning", torrent.warned ? Shown(torrent.error_text) : Json(nullptr)},
              {"labels", ShownList(torrent.labels)}};
}

}  // namespace

std::string StatusJson(const StatusReport& report) {
  Json distributions = Json::array();
  for (const DistroShare& share : report.distributions) {
    Json entry = Json{{"distribution", std::string(share.distro->word)}};
    entry.update(Counts(share.totals));
    if (report.on_one_distribution) {
      Json listed = Json::array();
      for (const common::TorrentStats& torrent : share.torrents) listed.push_back(Torrent(torrent));
      entry["torrent_list"] = std::move(listed);
    }
    distributions.push_back(std::move(entry));
  }
  const Json document = {{"distributions", std::move(distributions)},
                         {"other", Counts(report.other)},
                         {"total", Counts(report.total)}};
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace command
