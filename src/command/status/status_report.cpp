#include "command/status/status_report.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/release_match.h"
#include "distros/catalog.h"

namespace command {
namespace {

// Compares with the room left, because sum + value could wrap before a test saw it. With sum one
// below the maximum and value 5, the room is 1, so the sum becomes the maximum.
void AddTo(uint64_t& sum, uint64_t value) {
  sum = value > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max()
                                                           : sum + value;
}

// The rows of the catalog whose openings a name could match, by the name's
// first character, lowered: each name is tried against those alone, in
// the catalog's order, instead of against every row. A dated opening
// begins with the date's first digit; an empty name is tried against every
// row.
class OwnerFinder {
 public:
  explicit OwnerFinder(std::span<const distros::Distro> table) : table_(table) {
    for (size_t row = 0; row < table.size(); ++row) {
      every_row_.push_back(row);
      for (const common::Opening& opening : table[row].openings) {
        if (opening.dated == common::Dated::kYes) {
          for (char digit = '0'; digit <= '9'; ++digit) Add(digit, row);
        } else if (opening.text.empty()) {
          for (int c = 0; c <= UCHAR_MAX; ++c) Add(static_cast<char>(c), row);
        } else {
          Add(AsciiLower(opening.text.front()), row);
        }
      }
    }
  }

  // The index in the table of the distribution a torrent belongs to, if any.
  std::optional<size_t> OwnerOf(std::string_view name) const {
    if (name.empty()) return FirstOwner(name, every_row_);
    return FirstOwner(name, by_first_[static_cast<unsigned char>(AsciiLower(name.front()))]);
  }

 private:
  static char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }

  void Add(char first, size_t row) {
    std::vector<size_t>& rows = by_first_[static_cast<unsigned char>(first)];
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  }

  std::optional<size_t> FirstOwner(std::string_view name, const std::vector<size_t>& rows) const {
    for (size_t row : rows)
      if (common::IsDistributionTorrent(name, table_[row].openings)) return row;
    return std::nullopt;
  }

  std::span<const distros::Distro> table_;
  std::vector<size_t> every_row_;
  std::array<std::vector<size_t>, UCHAR_MAX + 1> by_first_;
};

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

StatusTally::StatusTally(const distros::Distro* only) : only_(only) {
  const std::span<const distros::Distro> table = distros::Catalog();
  shares_.resize(table.size());
  for (size_t i = 0; i < table.size(); ++i) shares_[i].distro = &table[i];
  report_.on_one_distribution = only != nullptr;
}

void StatusTally::Count(common::TorrentStats&& torrent) {
  static const OwnerFinder finder(distros::Catalog());
  report_.total.Add(torrent);
  const std::optional<size_t> owner = finder.OwnerOf(torrent.name);
  if (!owner) {
    report_.other.Add(torrent);
    return;
  }
  DistroShare& share = shares_[*owner];
  share.totals.Add(torrent);
  if (share.distro == only_) share.torrents.push_back(std::move(torrent));
}

StatusReport StatusTally::Report() && {
  for (DistroShare& share : shares_) {
    if (only_ != nullptr ? share.distro != only_ : share.totals.torrents == 0) continue;
    std::stable_sort(share.torrents.begin(), share.torrents.end(), AddedLater);
    report_.distributions.push_back(std::move(share));
  }
  return std::move(report_);
}

StatusReport BuildStatusReport(std::vector<common::TorrentStats> torrents,
                               const distros::Distro* only) {
  StatusTally tally(only);
  for (common::TorrentStats& torrent : torrents) tally.Count(std::move(torrent));
  return std::move(tally).Report();
}

// Trouble outranks the status code: a torrent with code 6 that is stalled reads "stalled", and one
// that is also in error reads "error".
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
