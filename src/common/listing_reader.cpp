/*
 * Reads a torrent listing from a stream of JSON events and hands over one torrent at a time, so
 * the whole answer is never held as a tree. Begin resets the state, then Key, Value and Close
 * follow the nesting through a depth counter, and Verdict tells at the end whether the listing can
 * be used. Torrents may come as objects or as a table whose first row names the columns; both are
 * turned into the same object of fields before the keep callback sees them. The first fault stops
 * further torrents from being kept, but the depth is still followed to the end. Torrents kept
 * before a fault have already been handed over, so the result depends on Verdict.
 */
#include "common/listing_reader.h"

#include <algorithm>
#include <iterator>
#include <string_view>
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

// The field's name in the given dialect; a name without a JSON-RPC spelling is used as it stands.
std::string Spelled(transmission::Dialect dialect, const char* legacy) {
  if (dialect == transmission::Dialect::kLegacy) return legacy;
  const util::Result<std::string_view> spelled = transmission::JsonRpcName(legacy);
  return std::string(spelled.ok() ? spelled.value() : std::string_view(legacy));
}

}  // namespace

ListingReader::ListingReader(std::span<const char* const> fields, ListingForm form, Keep keep,
                             std::function<void()> forget)
    : fields_(fields), form_(form), keep_(std::move(keep)), forget_(std::move(forget)) {}

// Makes the reader ready for a new answer, including one after an answer that was already partly
// read: the forget callback discards what was kept, and the names are spelled again because the
// dialect may differ.
util::JsonHandler& ListingReader::Begin(transmission::Dialect dialect) {
  forget_();
  spelled_.clear();
  for (const char* field : fields_) spelled_.push_back(Spelled(dialect, field));
  saw_arguments_ = true;
  saw_torrents_ = false;
  fault_.reset();
  past_bound_ = false;
  depth_ = 0;
  in_arguments_object_ = torrents_next_ = in_torrents_ = false;
  StartTorrents();
  return *this;
}

// What one "torrents" member kept is forgotten: a later one counts.
void ListingReader::StartTorrents() {
  shape_ = Shape::kUnknown;
  // Elements are counted across the whole torrents array, while values are counted within one row
  // and reset again for the next.
  entries_ = elements_ = values_ = 0;
  in_key_row_ = in_entry_ = false;
  columns_.clear();
  entry_ = nullptr;
  field_ = nullptr;
  list_ = nullptr;
}

// The order matters: a recorded fault explains more than a missing "torrents", and arguments that
// are not an object give both. A passed bound is reported as a plain error, because the answer is
// well formed but too long.
util::Error ListingReader::Verdict() const {
  if (!saw_arguments_) return transmission::GarbledAnswer("the answer has no \"arguments\"");
  if (fault_) return past_bound_ ? util::Error::Of(*fault_) : transmission::GarbledAnswer(*fault_);
  if (!saw_torrents_) return transmission::GarbledAnswer("\"arguments\" has no \"torrents\"");
  return util::Error::Ok();
}

// Keeps the first reason, since later ones may just follow from it.
void ListingReader::Fault(std::string reason) {
  if (!fault_) fault_ = std::move(reason);
}

void ListingReader::BoundPassed(std::string reason) {
  if (fault_) return;
  fault_ = std::move(reason);
  past_bound_ = true;
}

// Counts from 1 and includes a table's key row, so the first torrent of a table is "row 2".
std::string ListingReader::EntryName() const {
  return (shape_ == Shape::kTable ? "row " : "entry ") + std::to_string(entries_) +
         " of \"torrents\"";
}

// An element of the torrents array begins: a torrent, or a table's names.
void ListingReader::Element(const json& value) {
  ++entries_;
  // The first element fixes the shape for the rest. An array opens a table if one was asked for,
  // and an object means objects even then. Anything else takes the shape that was asked for and
  // fails the check below.
  if (shape_ == Shape::kUnknown) {
    if (value.is_array() && form_ == ListingForm::kTable) {
      shape_ = Shape::kTable;
      in_key_row_ = true;
      return;
    }
    shape_ = value.is_object() || form_ == ListingForm::kObjects ? Shape::kObjects : Shape::kTable;
  }
  const bool table = shape_ == Shape::kTable;
  // Later elements must match the shape chosen by the first. The key row is no torrent, so a table
  // may have one element more than the limit before the bound is passed.
  if (table ? !value.is_array() : !value.is_object()) {
    Fault(EntryName() + " is " + value.type_name() +
          (table ? ", not an array" : ", not an object"));
  } else if (entries_ - (table ? 1 : 0) > kMaxListedTorrents) {
    BoundPassed("the answer lists more than " + std::to_string(kMaxListedTorrents) + " torrents");
  } else {
    in_entry_ = true;
    entry_ = json::object();
    values_ = 0;
  }
}

// A list arrives empty at its opening and its elements follow as separate values, so a pointer to
// the stored list is kept for them until Close clears it. An array in any other field stays empty.
void ListingReader::FieldValue(const char* field, json value) {
  const bool list = value.is_array() && IsListField(field);
  json& kept = entry_[field] = std::move(value);
  if (list) list_ = &kept;
}

// A name of a table's first row: the field its column holds.
void ListingReader::ColumnName(const json& value) {
  const std::string at = " at column " + std::to_string(columns_.size() + 1);
  if (!value.is_string()) {
    Fault(kKeyRow + " holds " + value.type_name() + at + ", not a field name");
    return;
  }
  // spelled_ runs parallel to fields_, so the position found in one gives the name in the other.
  // Columns thus hold the asked names whatever the dialect, and a torrent's object has the same
  // keys either way.
  const auto spelled =
      std::find(spelled_.begin(), spelled_.end(), value.get_ref<const std::string&>());
  if (spelled == spelled_.end()) {
    Fault(kKeyRow + " names a field that was not asked" + at);
    return;
  }
  const char* field = fields_[spelled - spelled_.begin()];
  // A repeated column would let the later value overwrite the earlier one in the torrent's object.
  if (std::find(columns_.begin(), columns_.end(), field) != columns_.end()) {
    Fault(kKeyRow + " names \"" + *spelled + "\" twice");
    return;
  }
  columns_.push_back(field);
}

// Unknown and repeated names are already refused, so once nothing is missing the columns are the
// asked fields in some order.
void ListingReader::CloseKeyRow() {
  in_key_row_ = false;
  if (fault_) return;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (std::find(columns_.begin(), columns_.end(), fields_[i]) == columns_.end()) {
      Fault(kKeyRow + " lacks \"" + spelled_[i] + "\"");
      return;
    }
}

void ListingReader::CloseEntry() {
  in_entry_ = false;
  // A short or long row cannot be matched to its columns with confidence, so it is refused before
  // the keep callback sees it. That callback may refuse a torrent too, and its text then completes
  // the fault.
  if (!fault_ && shape_ == Shape::kTable && values_ != columns_.size())
    Fault(EntryName() + " has " + std::to_string(values_) + " values, not " +
          std::to_string(columns_.size()));
  if (!fault_)
    if (std::optional<std::string> wrong = keep_(entry_)) Fault(EntryName() + " " + *wrong);
  entry_ = nullptr;
}

// Takes a scalar, or the opening of an object or array, and acts on how many containers are open
// around it. For {"torrents": [{"labels": ["a"]}]} the outer object comes at depth 0, the array at
// 1, the torrent at 2, the labels at 3 and "a" at 4.
void ListingReader::Value(json value) {
  const bool opens = value.is_object() || value.is_array();
  switch (depth_) {
    case 0:  // the arguments
      in_arguments_object_ = value.is_object();
      if (!in_arguments_object_)
        Fault(std::string("\"arguments\" is ") + value.type_name() + ", not an object");
      break;
    case 1:  // a member of the arguments
      if (!torrents_next_) break;
      torrents_next_ = false;
      in_torrents_ = value.is_array();
      if (!in_torrents_)
        Fault(std::string("\"torrents\" is ") + value.type_name() + ", not an array");
      break;
    case 2:  // an element of the torrents, or of another member
      if (in_torrents_ && !fault_) Element(value);
      break;
    case 3:  // a field of a torrent, or a value or name of a table's row
      if (in_key_row_ && !fault_) {
        ColumnName(value);
      } else if (in_entry_ && shape_ == Shape::kTable) {
        // Surplus values are counted but not stored, so with 3 columns and 5 values CloseEntry can
        // report the 5 without an index past the columns.
        if (values_ < columns_.size()) FieldValue(columns_[values_], std::move(value));
        ++values_;
      } else if (in_entry_ && field_ != nullptr) {
        FieldValue(field_, std::move(value));
      }
      field_ = nullptr;
      break;
    case 4:  // an element of a field that is a list
      if (list_ == nullptr || fault_) break;
      // The count runs over all torrents together and is not reset for each, so the limit bounds
      // the labels of the whole listing.
      if (++elements_ > kMaxListedLabels) {
        BoundPassed("the answer lists more than " + std::to_string(kMaxListedLabels) + " labels");
        break;
      }
      list_->push_back(std::move(value));
      break;
    default:  // inside a field: the field counts as its kind alone
      break;
  }
  // Raised after the switch, so a container is handled at its parent's depth and its contents one
  // deeper.
  if (opens) ++depth_;
}

void ListingReader::Key(std::string& name) {
  if (depth_ == 1 && in_arguments_object_) {
    torrents_next_ = name == "torrents";
    // Any fault cleared here came from an earlier "torrents" member, because arguments that are
    // not an object do not reach this branch.
    if (torrents_next_) {  // again, perhaps: the last one counts
      forget_();
      saw_torrents_ = true;
      fault_.reset();
      past_bound_ = false;
      StartTorrents();
    }
  } else if (depth_ == 3 && in_entry_ && shape_ == Shape::kObjects) {
    // Cleared first, so the value of a key that was not asked for finds no field and is dropped.
    field_ = nullptr;
    for (const char* field : fields_)
      if (name == field) field_ = field;
  }
}

void ListingReader::Close() {
  // After the decrement, depth_ is the depth at which the closing container was opened, so the
  // cases mirror those in Value: 3 for a list field, 2 for a row or torrent, 1 for the torrents
  // array.
  --depth_;
  if (depth_ == 3 && list_ != nullptr) {
    list_ = nullptr;
  } else if (depth_ == 2 && in_key_row_) {
    CloseKeyRow();
  } else if (depth_ == 2 && in_entry_) {
    CloseEntry();
  } else if (depth_ == 1 && in_torrents_) {
    in_torrents_ = false;
  }
}

}  // namespace common
