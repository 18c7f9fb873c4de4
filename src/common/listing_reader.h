#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/answer.h"
#include "util/error.h"

namespace common {

// More torrents than this no daemon we serve holds: tens of thousands are
// many. Each one listed costs a record (a status record is some 160 bytes
// however empty the entry), and an entry can be as small as "{}", so the
// 32 MiB answer bound alone would let eleven million through.
inline constexpr size_t kMaxListedTorrents = 100'000;

// The labels (the elements of the one list field kept) one answer may
// hold: ten for each of the most torrents a listing holds. Each kept label
// costs some 100 bytes however short (a million empty ones of one torrent
// took 96 MiB more), so the 32 MiB answer bound alone would let eleven
// million through, a gigabyte.
inline constexpr size_t kMaxListedLabels = 1'000'000;

// The two shapes a torrent-get answer lists its torrents in: an object per
// torrent, or a table (a row of the field names, then a row of values per
// torrent, in the same order), which is the smaller and asked with
// "format": "table".
enum class ListingForm { kObjects, kTable };

// One torrent as a ListingReader keeps it: the value of each asked field, in
// the order the fields were asked; a field the torrent lacks is a discarded
// value (is_discarded()). The values may be moved out.
using TorrentFields = std::span<nlohmann::json>;

// Reads a torrent-get answer's arguments as they are parsed: an object
// whose "torrents" is an array of torrent objects or, when the table was
// asked for, a table. Of each torrent it keeps only the asked fields (a
// field whose value is an object or an array as an empty one of its kind;
// but "labels", which the daemon gives as a list of texts, with its
// elements, each nested one again as an empty one of its kind) and hands it
// to `keep` once it is complete, in the daemon's order; nothing else of the
// answer is kept.
//
// A table's first row must name each asked field once and nothing else,
// spelled as the answer's dialect spells it, and each later row must hold
// one value per name: a row's values are placed by their column, so no name
// is looked up past the first row. A daemon older than tables ignores
// "format" and answers objects, which are read as such.
//
// `keep` answers what is wrong with the torrent, if anything: the answer is
// then garbled, told as "entry N of \"torrents\" " (of a table, "row N",
// the names being row 1) and that reason. `forget` is called when what was
// kept no longer counts: the arguments or their "torrents" come again, and
// the last one counts.
class ListingReader final : public transmission::ArgumentsReader, private util::JsonHandler {
 public:
  using Keep = std::function<std::optional<std::string>(TorrentFields torrent)>;

  ListingReader(std::span<const char* const> fields, ListingForm form, Keep keep,
                std::function<void()> forget);

  util::JsonHandler& Begin(transmission::Dialect dialect) override;

  // Once the answer has passed its checks: whether its arguments were a
  // listing. Every torrent it holds was kept only when this succeeds.
  util::Error Verdict() const;

 private:
  // Where the reader is: what the innermost object or array open holds.
  enum class At {
    kStart,      // nothing open yet: the next value is the arguments
    kArguments,  // the members of the arguments object
    kTorrents,   // the elements of "torrents"
    kKeyRow,     // the names of a table's first row
    kEntry,      // the fields of a torrent: an object's members or a row's values
    kList,       // the elements of a kept list field ("labels")
    kPast,       // inside a value read past: only its end matters
  };
  // What the elements of the torrents array are, as the first one shows.
  enum class Shape { kUnknown, kObjects, kTable };

  // A value begins: for an object or array, an empty one of its kind.
  void Value(nlohmann::json&& value) override;
  void Key(std::string& name) override;
  void Close() override;
  // The state that a value just begun at `at` opens, for an object or array.
  At ValueAt(At at, nlohmann::json& value);
  At ArgumentsBegin(const nlohmann::json& value);
  At TorrentsBegin(const nlohmann::json& value);
  void StartTorrents();
  At Element(const nlohmann::json& value);
  At FieldValue(nlohmann::json& value);
  void ListElement(nlohmann::json& value);
  void ColumnName(const nlohmann::json& value);
  void CloseKeyRow();
  void CloseEntry();
  void Fault(std::string reason);
  void BoundPassed(std::string reason);
  std::string EntryName() const;

  static constexpr size_t kNoField = static_cast<size_t>(-1);

  const std::span<const char* const> fields_;
  const ListingForm form_;
  const Keep keep_;
  const std::function<void()> forget_;

  // The asked fields as an object's keys name them (the legacy spelling,
  // in either dialect) and as the answer's dialect spells them, which is
  // what a table's first row names; in the order of fields_.
  std::vector<std::string_view> keys_;
  std::vector<std::string> spelled_;
  // The place in fields_ of the one list field kept with its elements, if asked.
  size_t list_field_ = kNoField;
  bool saw_arguments_ = false;
  bool saw_torrents_ = false;
  std::optional<std::string> fault_;  // the first of the last arguments
  bool past_bound_ = false;           // the fault is a bound, not a garbled answer
  // The states of the objects and arrays open inside the arguments, but
  // those read past, which past_ counts.
  std::vector<At> open_;
  size_t past_ = 0;
  bool torrents_next_ = false;  // the next member of the arguments is "torrents"
  Shape shape_ = Shape::kUnknown;
  size_t entries_ = 0;   // elements of the torrents array, so far
  size_t elements_ = 0;  // of the list fields kept (labels), so far
  // The place in fields_ of the field each column of the table holds, in the
  // order its names came.
  std::vector<size_t> columns_;
  size_t values_ = 0;                  // of the row being read, so far
  size_t field_ = kNoField;            // the place of the asked field whose value comes next
  std::vector<nlohmann::json> entry_;  // the torrent being read, a value per asked field
};

}  // namespace common
