#include "common/listing_reader.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace common {
namespace {

using nlohmann::json;

// The fields the daemon gives as a list of texts, kept with their elements.
constexpr std::string_view kListFields[] = {"labels"};

bool IsListField(std::string_view field) {
  return std::find(std::begin(kListFields), std::end(kListFields), field) != std::end(kListFields);
}

}  // namespace

ListingReader::ListingReader(std::span<const char* const> fields, Keep keep,
                             std::function<void()> forget)
    : fields_(fields), keep_(std::move(keep)), forget_(std::move(forget)) {}

util::JsonHandler& ListingReader::Begin() {
  forget_();
  saw_arguments_ = true;
  saw_torrents_ = false;
  fault_.reset();
  past_bound_ = false;
  depth_ = 0;
  in_arguments_object_ = torrents_next_ = in_torrents_ = in_entry_ = false;
  list_ = nullptr;
  entries_ = elements_ = 0;
  entry_ = nullptr;
  field_ = nullptr;
  return *this;
}

util::Error ListingReader::Verdict() const {
  if (!saw_arguments_) return transmission::GarbledAnswer("the answer has no \"arguments\"");
  if (fault_) return past_bound_ ? util::Error::Of(*fault_) : transmission::GarbledAnswer(*fault_);
  if (!saw_torrents_) return transmission::GarbledAnswer("\"arguments\" has no \"torrents\"");
  return util::Error::Ok();
}

void ListingReader::Fault(std::string reason) {
  if (!fault_) fault_ = std::move(reason);
}

void ListingReader::BoundPassed(std::string reason) {
  if (fault_) return;
  fault_ = std::move(reason);
  past_bound_ = true;
}

std::string ListingReader::EntryName() const {
  return "entry " + std::to_string(entries_) + " of \"torrents\"";
}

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
      if (!in_torrents_ || fault_) break;
      ++entries_;
      if (!value.is_object()) {
        Fault(EntryName() + " is " + value.type_name() + ", not an object");
      } else if (entries_ > kMaxListedTorrents) {
        BoundPassed("the answer lists more than " + std::to_string(kMaxListedTorrents) +
                    " torrents");
      } else {
        in_entry_ = true;
        entry_ = json::object();
      }
      break;
    case 3:  // a field of a torrent
      if (in_entry_ && field_ != nullptr) {
        const bool list = value.is_array() && IsListField(field_);
        nlohmann::json& kept = entry_[field_] = std::move(value);
        if (list) list_ = &kept;
      }
      field_ = nullptr;
      break;
    case 4:  // an element of a field that is a list
      if (list_ == nullptr || fault_) break;
      if (++elements_ > kMaxListedLabels) {
        BoundPassed("the answer lists more than " + std::to_string(kMaxListedLabels) + " labels");
        break;
      }
      list_->push_back(std::move(value));
      break;
    default:  // inside a field: the field counts as its kind alone
      break;
  }
  if (opens) ++depth_;
}

void ListingReader::Key(std::string& name) {
  if (depth_ == 1 && in_arguments_object_) {
    torrents_next_ = name == "torrents";
    if (torrents_next_) {  // again, perhaps: the last one counts
      forget_();
      saw_torrents_ = true;
      fault_.reset();
      past_bound_ = false;
      entries_ = elements_ = 0;
    }
  } else if (depth_ == 3 && in_entry_) {
    field_ = nullptr;
    for (const char* field : fields_)
      if (name == field) field_ = field;
  }
}

void ListingReader::Close() {
  --depth_;
  if (depth_ == 3 && list_ != nullptr) {
    list_ = nullptr;
  } else if (depth_ == 2 && in_entry_) {
    in_entry_ = false;
    if (!fault_)
      if (std::optional<std::string> wrong = keep_(entry_)) Fault(EntryName() + " " + *wrong);
    entry_ = nullptr;
  } else if (depth_ == 1 && in_torrents_) {
    in_torrents_ = false;
  }
}

}  // namespace common
