#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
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

// Reads a torrent-get answer's arguments as they are parsed: an object
// whose "torrents" is an array of torrent objects or, when the table was
// asked for, a table. Of each torrent it keeps only the asked fields (a
// field whose value is an object or an array as an empty one of its kind;
// but "labels", which the daemon gives as a list of texts, with its
// elements, each nested one again as an empty one of its kind) and hands it
// to `keep` as an object once it is complete, in the daemon's order;
// nothing else of the answer is kept.
//
// A table's first row must name each asked field once and nothing else,
// spelled as the answer's dialect spells it, and each later row must hold
// one value per name. A daemon older than tables ignores "format" and
// answers objects, which are read as such.
//
// `keep` answers what is wrong with the torrent, if anything: the answer is
// then garbled, told as "entry N of \"torrents\" " (of a table, "row N",
// the names being row 1) and that reason. `forget` is called when what was
// kept no longer counts: the arguments or their "torrents" come again, and
// the last one counts.
class ListingReader final : public transmission::ArgumentsReader, private util::JsonHandler {
 public:
  using Keep = std::function<std::optional<std::string>(const nlohmann::json& torrent)>;

  ListingReader(std::span<const char* const> fields, ListingForm form, Keep keep,
                std::function<void()> forget);

  util::JsonHandler& Begin(transmission::Dialect dialect) override;

  // Once the answer has passed its checks: whether its arguments were a
  // listing. Every torrent it holds was kept only when this succeeds.
  util::Error Verdict() const;

 private:
  // What the elements of the torrents array are, as the first one shows.
  enum class Shape { kUnknown, kObjects, kTable };

  // A value begins at the current depth: for an object or array, an empty
  // one of its kind.
  void Value(nlohmann::json value) override;
  void Key(std::string& name) override;
  void Close() override;
  void StartTorrents();
  void Element(const nlohmann::json& value);
  void FieldValue(const char* field, nlohmann::json value);
  void ColumnName(const nlohmann::json& value);
  void CloseKeyRow();
  void CloseEntry();
  void Fault(std::string reason);
  void BoundPassed(std::string reason);
  std::string EntryName() const;

  const std::span<const char* const> fields_;
  const ListingForm form_;
  const Keep keep_;
  const std::function<void()> forget_;

  // The asked fields as the answer's dialect spells them, in the order of
  // fields_: what a table's first row names.
  std::vector<std::string> spelled_;
  bool saw_arguments_ = false;
  bool saw_torrents_ = false;
  std::optional<std::string> fault_;  // the first of the last arguments
  bool past_bound_ = false;           // the fault is a bound, not a garbled answer
  size_t depth_ = 0;                  // objects and arrays open inside the arguments
  bool in_arguments_object_ = false;  // depth 1 is the arguments object
  bool torrents_next_ = false;        // the next value is that of "torrents"
  bool in_torrents_ = false;          // depth 2 is the torrents array
  Shape shape_ = Shape::kUnknown;
  size_t entries_ = 0;       // elements of the torrents array, so far
  size_t elements_ = 0;      // of the list fields kept (labels), so far
  bool in_key_row_ = false;  // depth 3 is a table's row of names
  // The field each column of the table holds, in the order its names came.
  std::vector<const char*> columns_;
  bool in_entry_ = false;  // depth 3 is a kept torrent, an object or a row
  size_t values_ = 0;      // of the row being read, so far
  nlohmann::json entry_;
  const char* field_ = nullptr;  // the asked field whose value comes next
  // The kept list field whose elements come at depth 4, if any: "labels".
  nlohmann::json* list_ = nullptr;
};

}  // namespace common
