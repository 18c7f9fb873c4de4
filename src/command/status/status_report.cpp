#include "command/status/status_report.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "common/release_match.h"
#include "distros/catalog.h"

namespace command {
namespace {

void AddTo(uint64_t& sum, uint64_t value) {
  sum = value > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max()
                                                           : sum + value;
}

// The index in the table of the distribution a torrent belongs to, if any.
std::optional<size_t> OwnerOf(const common::TorrentStats& torrent,
                              std::span<const distros::Distro> table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (common::IsDistributionTorrent(torrent.name, table[i].openings)) return i;
  return std::nullopt;
}

// Newest first. The daemon dates an add in whole seconds, so adds of one
// second go by their ids, which grow with each add.
bool AddedLater(const common::TorrentStats& a, const common::TorrentStats& b) {
  return std::tie(a.added_date, a.id) > std::tie(b.added_date, b.id);
}

}  // namespace

void Totals::Add(const common::TorrentStats& torrent) {
  AddTo(torrents, 1);
  AddTo(size, torrent.size);
  AddTo(downloaded, torrent.downloaded);
  AddTo(uploaded, torrent.uploaded);
  AddTo(peers, torrent.peers);
  AddTo(upload_rate, torrent.upload_rate);
  if (torrent.stalled || torrent.in_error) AddTo(troubled, 1);
  if (!torrent.size_known) AddTo(size_unknown, 1);
}

StatusReport BuildStatusReport(std::vector<common::TorrentStats> torrents,
                               const distros::Distro* only) {
  const std::span<const distros::Distro> table = distros::Catalog();
  std::vector<DistroShare> shares(table.size());
  for (size_t i = 0; i < table.size(); ++i) shares[i].distro = &table[i];
  StatusReport report;
  report.on_one_distribution = only != nullptr;
  for (common::TorrentStats& torrent : torrents) {
    report.total.Add(torrent);
    const std::optional<size_t> owner = OwnerOf(torrent, table);
    if (!owner) {
      report.other.Add(torrent);
      continue;
    }
    shares[*owner].totals.Add(torrent);
    if (shares[*owner].distro == only) shares[*owner].torrents.push_back(std::move(torrent));
  }
  for (DistroShare& share : shares) {
    if (only != nullptr ? share.distro != only : share.totals.torrents == 0) continue;
    std::stable_sort(share.torrents.begin(), share.torrents.end(), AddedLater);
    report.distributions.push_back(std::move(share));
  }
  return report;
}

const char* TorrentState(const common::TorrentStats& torrent) {
  if (torrent.in_error) return "error";
  if (torrent.stalled) return "stalled";
  // The daemon's codes: stopped, waiting to check, checking, waiting to
  // download, downloading, waiting to seed, seeding.
  switch (torrent.status) {
    case 0:
      return "paused";
    case 2:
      return "checking";
    case 1:
    case 3:
    case 5:
      return "queued";
    case 4:
      return "downloading";
    case 6:
      return "seeding";
    default:
      return "unknown";
  }
}

}  // namespace command
