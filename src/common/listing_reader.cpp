/*
 * Follows a torrent listing as a stream of JSON events and hands over each torrent's fields when
 * its entry closes, so the reader itself holds one torrent at a time. Key, Value and Close share a
 * stack of the open containers that matter and a depth counter for those passed over. The first
 * fault is kept and no further torrent of that array is handed on, yet the events are still
 * followed, since a repeated "torrents" starts afresh. Begin comes before an answer's events, and
 * Verdict after them tells whether what was handed over counts.
 */
#include "common/listing_reader.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "transmission/rpc_names.h"

namespace common {
namespace {

using nlohmann::json;

// The fields the daemon gives as a list of texts, kept with their elements.
constexpr std::string_view kListFields[] = {"labels"};

bool IsListField(std::string_view field) {
  return std::find(std::begin(kListFields), std::end(kListFields), field) != std::end(kListFields);
}

const std::string kKeyRow = "the key row of \"torrents\"";

// A field that JsonRpcName cannot spell keeps its legacy name.
std::string Spelled(transmission::Dialect dialect, const char* legacy) {
  if (dialect == transmission::Dialect::kLegacy) return legacy;
  const util::Result<std::string_view> spelled = transmission::JsonRpcName(legacy);
  return std::string(spelled.ok() ? spelled.value() : std::string_view(legacy));
}

// What a field the torrent lacks holds.
json Lacking() { return json(json::value_t::discarded); }

}  // namespace

ListingReader::ListingReader(std::span<const char* const> fields, ListingForm form, Keep keep,
                             std::function<void()> forget)
    : fields_(fields), form_(form), keep_(std::move(keep)), forget_(std::move(forget)) {
  for (size_t place = 0; place < fields_.size(); ++place) {
    keys_.emplace_back(fields_[place]);
    // Only the first list field asked for is remembered, as ListElement adds to that one slot.
    if (list_field_ == kNoField && IsListField(fields_[place])) list_field_ = place;
  }
}

// Clears what an earlier answer left, here and through forget_ at the receiver, so one reader can
// serve several answers. The call itself is the sign that the answer has "arguments"; without it
// Verdict reports them as absent.
util::JsonHandler& ListingReader::Begin(transmission::Dialect dialect) {
  forget_();
  spelled_.clear();
  for (const char* field : fields_) spelled_.push_back(Spelled(dialect, field));
  saw_arguments_ = true;
  saw_torrents_ = false;
  fault_.reset();
  past_bound_ = false;
  open_.clear();
  past_ = 0;
  torrents_next_ = false;
  StartTorrents();
  return *this;
}

// What one "torrents" member kept is forgotten: a later one counts.
void ListingReader::StartTorrents() {
  shape_ = Shape::kUnknown;
  entries_ = elements_ = values_ = 0;
  columns_.clear();
  field_ = kNoField;
  // One slot per field, in the order of fields_: keys_, spelled_ and entry_ share the same index.
  entry_.assign(fields_.size(), Lacking());
}

// The fault is looked at before the absence of "torrents", because "arguments" that are no object
// cause both and the fault says more. A passed bound is returned as its own error, not as a
// garbled answer.
util::Error ListingReader::Verdict() const {
  if (!saw_arguments_) return transmission::GarbledAnswer("the answer has no \"arguments\"");
  if (fault_) return past_bound_ ? util::Error::Of(*fault_) : transmission::GarbledAnswer(*fault_);
  if (!saw_torrents_) return transmission::GarbledAnswer("\"arguments\" has no \"torrents\"");
  return util::Error::Ok();
}

void ListingReader::Fault(std::string reason) {
  if (!fault_) fault_ = std::move(reason);
}

// Does nothing after an earlier fault, so that past_bound_ never marks a reason that is not a
// bound.
void ListingReader::BoundPassed(std::string reason) {
  if (fault_) return;
  fault_ = std::move(reason);
  past_bound_ = true;
}

// Counts from 1 with the key row included: a table's first torrent is "row 2", while the first of
// the objects is "entry 1".
std::string ListingReader::EntryName() const {
  return (shape_ == Shape::kTable ? "row " : "entry ") + std::to_string(entries_) +
         " of \"torrents\"";
}

// A container comes here when it opens and must be matched by one Close, so it either goes on
// open_ or raises past_. A passed-over array with an object inside takes past_ to 1, then 2, and
// their two closes bring it back to 0.
void ListingReader::Value(json&& value) {
  // Read before ValueAt, which may move the value away.
  const bool opens = value.is_object() || value.is_array();
  if (past_ > 0) {
    if (opens) ++past_;
    return;
  }
  const At next = ValueAt(open_.empty() ? At::kStart : open_.back(), value);
  if (!opens) return;
  if (next == At::kPast)
    ++past_;
  else
    open_.push_back(next);
}

ListingReader::At ListingReader::ValueAt(At at, json& value) {
  switch (at) {
    case At::kStart:
      return ArgumentsBegin(value);
    case At::kArguments:
      if (!torrents_next_) return At::kPast;
      // Spent on the one value that follows the key.
      torrents_next_ = false;
      return TorrentsBegin(value);
    case At::kTorrents:
      // After a fault the remaining elements are passed over, but the array itself stays on the
      // stack, so its end is still matched and a later "torrents" can be seen.
      return fault_ ? At::kPast : Element(value);
    case At::kKeyRow:
      if (!fault_) ColumnName(value);
      return At::kPast;
    case At::kEntry:
      return FieldValue(value);
    case At::kList:
      ListElement(value);
      return At::kPast;
    case At::kPast:
      break;
  }
  return At::kPast;
}

ListingReader::At ListingReader::ArgumentsBegin(const json& value) {
  if (value.is_object()) return At::kArguments;
  Fault(std::string("\"arguments\" is ") + value.type_name() + ", not an object");
  return At::kPast;
}

ListingReader::At ListingReader::TorrentsBegin(const json& value) {
  if (value.is_array()) return At::kTorrents;
  Fault(std::string("\"torrents\" is ") + value.type_name() + ", not an array");
  return At::kPast;
}

// An element of the torrents array begins: a torrent, or a table's names.
ListingReader::At ListingReader::Element(const json& value) {
  ++entries_;
  // The first element settles the shape for the whole array. Objects are accepted even where a
  // table was asked for. Anything unfit takes the shape asked for, so the fault below names what
  // was expected: a number first in a table gives "row 1 ... is number, not an array".
  if (shape_ == Shape::kUnknown) {
    if (value.is_array() && form_ == ListingForm::kTable) {
      shape_ = Shape::kTable;
      return At::kKeyRow;
    }
    shape_ = value.is_object() || form_ == ListingForm::kObjects ? Shape::kObjects : Shape::kTable;
  }
  const bool table = shape_ == Shape::kTable;
  if (table ? !value.is_array() : !value.is_object()) {
    Fault(EntryName() + " is " + value.type_name() +
          (table ? ", not an array" : ", not an object"));
    return At::kPast;
  }
  // The key row is no torrent, so a table may have one element more than the bound.
  if (entries_ - (table ? 1 : 0) > kMaxListedTorrents) {
    BoundPassed("the answer lists more than " + std::to_string(kMaxListedTorrents) + " torrents");
    return At::kPast;
  }
  values_ = 0;
  return At::kEntry;
}

// A value of the torrent being read: of an object, that of the key before
// it; of a row, that of its column.
ListingReader::At ListingReader::FieldValue(json& value) {
  size_t place = field_;
  field_ = kNoField;
  // A value beyond the named columns has no place and is dropped, but it is still counted so that
  // CloseEntry can refuse the row.
  if (shape_ == Shape::kTable) place = values_ < columns_.size() ? columns_[values_] : kNoField;
  if (shape_ == Shape::kTable) ++values_;
  if (place == kNoField) return At::kPast;
  json& kept = entry_[place] = std::move(value);
  // Only an array in the list field has its elements gathered; a container in another field is
  // kept without its contents.
  return place == list_field_ && kept.is_array() ? At::kList : At::kPast;
}

void ListingReader::ListElement(json& value) {
  if (fault_) return;
  // The count runs over all torrents of the array, not one torrent, so it bounds the labels held
  // by the whole listing.
  if (++elements_ > kMaxListedLabels) {
    BoundPassed("the answer lists more than " + std::to_string(kMaxListedLabels) + " labels");
    return;
  }
  entry_[list_field_].push_back(std::move(value));
}

// A name of a table's first row: the field its column holds.
void ListingReader::ColumnName(const json& value) {
  const std::string at = " at column " + std::to_string(columns_.size() + 1);
  if (!value.is_string()) {
    Fault(kKeyRow + " holds " + value.type_name() + at + ", not a field name");
    return;
  }
  const auto spelled =
      std::find(spelled_.begin(), spelled_.end(), value.get_ref<const std::string&>());
  if (spelled == spelled_.end()) {
    Fault(kKeyRow + " names a field that was not asked" + at);
    return;
  }
  // The place in spelled_ is also the slot in entry_. With the fields id and name, a key row of
  // name, id makes columns_ {1, 0}, and each row's first value goes to slot 1.
  const size_t place = spelled - spelled_.begin();
  if (std::find(columns_.begin(), columns_.end(), place) != columns_.end()) {
    Fault(kKeyRow + " names \"" + *spelled + "\" twice");
    return;
  }
  columns_.push_back(place);
}

// ColumnName has already refused unknown and repeated names, so once none is lacking, columns_
// holds each field exactly once.
void ListingReader::CloseKeyRow() {
  if (fault_) return;
  for (size_t place = 0; place < fields_.size(); ++place)
    if (std::find(columns_.begin(), columns_.end(), place) == columns_.end()) {
      Fault(kKeyRow + " lacks \"" + spelled_[place] + "\"");
      return;
    }
}

// A row of the wrong length is refused before keep_ sees it. An object is not checked for absent
// fields: keep_ gets those as discarded values and may answer with a reason to refuse the entry.
void ListingReader::CloseEntry() {
  if (!fault_ && shape_ == Shape::kTable && values_ != columns_.size())
    Fault(EntryName() + " has " + std::to_string(values_) + " values, not " +
          std::to_string(columns_.size()));
  if (!fault_)
    if (std::optional<std::string> wrong = keep_(entry_)) Fault(EntryName() + " " + *wrong);
  // Done after a fault too, so no value is carried into the next torrent.
  for (json& value : entry_) value = Lacking();
}

void ListingReader::Key(std::string& name) {
  // A "torrents" key inside a passed-over value must not restart the listing.
  if (past_ > 0 || open_.empty()) return;
  if (open_.back() == At::kArguments) {
    torrents_next_ = name == "torrents";
    if (torrents_next_) {  // again, perhaps: the last one counts
      forget_();
      saw_torrents_ = true;
      fault_.reset();
      past_bound_ = false;
      StartTorrents();
    }
  } else if (open_.back() == At::kEntry && shape_ == Shape::kObjects) {
    const auto key = std::find(keys_.begin(), keys_.end(), name);
    // A key that was not asked for leaves no field, and FieldValue then passes its value over.
    field_ = key == keys_.end() ? kNoField : static_cast<size_t>(key - keys_.begin());
  }
}

// Undoes what Value did at the opening. past_ goes first, because passed-over containers lie
// inside the one on top of open_.
void ListingReader::Close() {
  if (past_ > 0) {
    --past_;
    return;
  }
  if (open_.empty()) return;
  const At closed = open_.back();
  open_.pop_back();
  if (closed == At::kKeyRow) CloseKeyRow();
  if (closed == At::kEntry) CloseEntry();
}

}  // namespace common
