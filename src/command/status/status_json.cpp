#include "command/status/status_json.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "util/text_escape.h"

namespace command {
namespace {

using Json = nlohmann::ordered_json;
using Writer = std::function<util::Error(std::string_view)>;

// A piece is handed on once it holds this much: few writes, and no more kept
// than a piece and the object that passed it.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kIndentStep = 2;

// A JSON document written a value at a time, laid out byte for byte as
// dump(2) lays out the whole: each member or element on a line of its own,
// two spaces further in a level, an empty object or array as {} or [].
class DocumentPieces {
 public:
  explicit DocumentPieces(const Writer& write) : write_(write) {}

  // Opens an object ('{') or an array ('[') as the next value; `key` names
  // it in an object. Keys are this file's own ASCII words.
  void Open(std::string_view key, char bracket);
  // The next value, made whole.
  void Put(std::string_view key, const Json& value);
  void Close();
  // The final newline and the last piece; the first failed write's error.
  util::Error End();
  bool failed() const { return static_cast<bool>(failed_); }

 private:
  struct Level {
    char closing;
    bool has_members;
  };
  void StartValue(std::string_view key);
  void Indent() { piece_.append(open_.size() * kIndentStep, ' '); }
  void HandOn(size_t at_least);

  const Writer& write_;
  std::vector<Level> open_;
  std::string piece_;
  util::Error failed_;
};

void DocumentPieces::Open(std::string_view key, char bracket) {
  StartValue(key);
  piece_ += bracket;
  open_.push_back({bracket == '{' ? '}' : ']', false});
}

void DocumentPieces::Put(std::string_view key, const Json& value) {
  if (failed()) return;  // nothing more is written: no need to make it
  StartValue(key);
  // dump(2) writes a newline inside a string as \n, so each newline it
  // writes starts a line of the value, which goes as far in as its level.
  const std::string dumped = value.dump(kIndentStep, ' ', false, Json::error_handler_t::replace);
  size_t start = 0;
  for (size_t end; (end = dumped.find('\n', start)) != std::string::npos; start = end + 1) {
    piece_.append(dumped, start, end + 1 - start);
    Indent();
  }
  piece_.append(dumped, start);
  HandOn(kPieceBytes);
}

void DocumentPieces::Close() {
  const Level level = open_.back();
  open_.pop_back();
  if (level.has_members) {
    piece_ += '\n';
    Indent();
  }
  piece_ += level.closing;
}

util::Error DocumentPieces::End() {
  piece_ += '\n';
  HandOn(1);
  return failed_;
}

void DocumentPieces::StartValue(std::string_view key) {
  if (open_.empty()) return;
  Level& level = open_.back();
  piece_ += level.has_members ? ",\n" : "\n";
  level.has_members = true;
  Indent();
  if (level.closing != '}') return;
  piece_ += '"';
  piece_ += key;
  piece_ += "\": ";
}

void DocumentPieces::HandOn(size_t at_least) {
  if (failed() || piece_.size() < at_least) return;
  failed_ = write_(piece_);
  piece_.clear();
}

// Uploaded over size: 150 bytes sent of a 100-byte torrent gives 1.5. With a size of zero there is
// no ratio, and null says so without dividing.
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

// A torrent's members but its labels, which are written one at a time: a
// torrent can have a million of them.
Json TorrentFigures(const common::TorrentStats& torrent) {
  return Json{{"name", Shown(torrent.name)},
              {"hash", Shown(torrent.hash)},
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
              {"warning", torrent.warned ? Shown(torrent.error_text) : Json(nullptr)}};
}

void PutMembers(DocumentPieces& document, const Json& members) {
  for (const auto& [key, value] : members.items()) document.Put(key, value);
}

void PutTorrent(DocumentPieces& document, const common::TorrentStats& torrent, bool folder_shown) {
  document.Open("", '{');
  PutMembers(document, TorrentFigures(torrent));
  if (folder_shown) document.Put("folder", Shown(torrent.download_dir));
  document.Open("labels", '[');
  for (const std::string& label : torrent.labels) document.Put("", Shown(label));
  document.Close();
  document.Close();
}

}  // namespace

util::Error WriteStatusJson(const StatusReport& report, const Writer& write) {
  DocumentPieces document(write);
  document.Open("", '{');
  document.Open("distributions", '[');
  for (const DistroShare& share : report.distributions) {
    document.Open("", '{');
    document.Put("distribution", std::string(share.distro->word));
    PutMembers(document, Counts(share.totals));
    if (report.on_one_distribution) {
      document.Open("torrent_list", '[');
      for (const common::TorrentStats& torrent : share.torrents) {
        if (document.failed()) break;
        PutTorrent(document, torrent, report.folder_shown);
      }
      document.Close();
    }
    document.Close();
  }
  document.Close();
  document.Put("other", Counts(report.other));
  document.Put("total", Counts(report.total));
  document.Close();
  return document.End();
}

std::string StatusJson(const StatusReport& report) {
  std::string text;
  (void)WriteStatusJson(report, [&](std::string_view piece) {
    text += piece;
    return util::Error::Ok();
  });
  return text;
}

}  // namespace command
