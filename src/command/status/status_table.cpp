/*
 * Lays out a tallied status report as rows of text cells: either a row per distribution, or a row
 * per torrent of one distribution. Both tables take their percent and ratio cells from the same
 * helpers, so the same sums read alike in both. Heading, rows and total are built apart from each
 * other, so their cells must keep one number and order, matching the column alignments. Names,
 * folders, labels and error texts are put through util's printable forms before they enter a cell
 * or a note.
 */
#include "command/status/status_table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/quantity_text.h"
#include "util/text_escape.h"
#include "util/text_table.h"

namespace command {
namespace {

using Align = util::TextTable::Align;
constexpr Align L = Align::kLeft;
constexpr Align R = Align::kRight;

// Whole percent of the size held, rounded down so that only what is held
// whole shows 100%; "-" for nothing wanted. Never 100% while a size is not
// known yet (`sizes_known` false): a magnet link without its metadata says
// a size of 0, which its 0 bytes would fill.
std::string Done(uint64_t downloaded, uint64_t size, bool sizes_known) {
  // This also keeps the division below from dividing by zero.
  if (size == 0) return "-";
  // In integers: 58 of 100 is 58%, where 0.58 * 100 is 57.99... in floating point.
  const auto percent =
      static_cast<uint64_t>(static_cast<unsigned __int128>(downloaded) * 100 / size);
  // More held than the size is capped: 120 of 100 shows 100%. While a size is unknown the cap is
  // 99, so 100 of 100 shows 99%.
  return std::to_string(std::min<uint64_t>(percent, sizes_known ? 100 : 99)) + "%";
}

// One torrent of unknown size is enough to keep the whole sum below 100%.
std::string Done(const Totals& totals) {
  return Done(totals.downloaded, totals.size, totals.size_unknown == 0);
}

// Measured against the size, not the bytes downloaded: 150 uploaded of a size of 100 is "1.50".
std::string Ratio(uint64_t uploaded, uint64_t size) {
  if (size == 0) return "-";
  // The longest result, about 2^64 over 1, has 20 digits, a point and two decimals, which fits
  // with room to spare.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(uploaded) / static_cast<double>(size));
  return text;
}

// The nine cells stand in the order of SummaryTable's heading; a column added here must be added
// there and to its alignments.
std::vector<std::string> SummaryRow(const std::string& label, const Totals& totals) {
  return {label,
          std::to_string(totals.torrents),
          util::SizeText(totals.size, util::SizeForm::kRounded),
          Done(totals),
          util::SizeText(totals.uploaded, util::SizeForm::kRounded),
          Ratio(totals.uploaded, totals.size),
          std::to_string(totals.peers),
          util::RateText(totals.upload_rate),
          std::to_string(totals.troubled)};
}

}  // namespace

util::TextTable SummaryTable(const StatusReport& report) {
  util::TextTable table({L, R, R, R, R, R, R, R, R});
  table.AddRow({"distribution", "torrents", "size", "done", "uploaded", "ratio", "peers", "rate",
                "stalled/error"});
  for (const DistroShare& share : report.distributions)
    table.AddRow(SummaryRow(std::string(share.distro->word), share.totals));
  if (report.other.torrents > 0) table.AddRow(SummaryRow("other", report.other));
  // Taken from the report's own count, not summed from the rows above.
  table.AddRow(SummaryRow("total", report.total));
  return table;
}

// Torrents are shown in the order the share holds them; a share that lists none gives just the
// heading and the total.
util::TextTable DistroTable(const DistroShare& share, bool folder_shown) {
  std::vector<Align> columns = {R, R, R, R, R, L, L};
  std::vector<std::string> heading = {"size", "done", "uploaded", "ratio", "peers", "state"};
  if (folder_shown) {
    // Added at the end although the folder stands before the name: both are left-aligned, so the
    // order makes no difference.
    columns.push_back(L);
    heading.push_back("folder");
  }
  heading.push_back("name");
  util::TextTable table(columns);
  table.AddRow(heading);
  for (const common::TorrentStats& torrent : share.torrents) {
    std::vector<std::string> row = {util::SizeText(torrent.size, util::SizeForm::kRounded),
                                    Done(torrent.downloaded, torrent.size, torrent.size_known),
                                    util::SizeText(torrent.uploaded, util::SizeForm::kRounded),
                                    Ratio(torrent.uploaded, torrent.size),
                                    std::to_string(torrent.peers),
                                    TorrentState(torrent)};
    if (folder_shown) row.push_back(util::Printable(torrent.download_dir));
    row.push_back(util::Printable(torrent.name));
    table.AddRow(row);
    // Notes belong to the row just added, so they must come after its AddRow.
    if (!torrent.labels.empty())
      table.AddNote("    labels: " + util::PrintableList(torrent.labels));
    if (torrent.in_error) table.AddNote("    error: " + util::Printable(torrent.error_text));
    if (torrent.warned) table.AddNote("    warning: " + util::Printable(torrent.error_text));
  }
  const Totals& totals = share.totals;
  std::vector<std::string> total = {util::SizeText(totals.size, util::SizeForm::kRounded),
                                    Done(totals),
                                    util::SizeText(totals.uploaded, util::SizeForm::kRounded),
                                    Ratio(totals.uploaded, totals.size),
                                    std::to_string(totals.peers),
                                    ""};
  // The empty cell keeps the total's text in the name column.
  if (folder_shown) total.emplace_back();
  total.push_back("total: " + std::to_string(totals.torrents) + " " +
                  std::string(share.distro->word) +
                  (totals.torrents == 1 ? " torrent" : " torrents"));
  table.AddRow(total);
  return table;
}

}  // namespace command
