#include "common/listing_reader.h"

#include <utility>

namespace common {

using nlohmann::json;

ListingReader::ListingReader(std::span<const char* const> fields, Keep keep,
                             std::function<void()> forget)
    : fields_(fields), keep_(std::move(keep)), forget_(std::move(forget)) {}

util::JsonHandler& ListingReader::Begin() {
  forget_();
  saw_arguments_ = true;
  saw_torrents_ = false;
  fault_.reset();
  too_many_ = false;
  depth_ = 0;
  in_arguments_object_ = torrents_next_ = in_torrents_ = in_entry_ = false;
  entries_ = 0;
  entry_ = nullptr;
  field_ = nullptr;
  return *this;
}

util::Error ListingReader::Verdict() const {
  if (!saw_arguments_) return transmission::GarbledAnswer("the answer has no \"arguments\"");
  if (fault_) return too_many_ ? util::Error::Of(*fault_) : transmission::GarbledAnswer(*fault_);
  if (!saw_torrents_) return transmission::GarbledAnswer("\"arguments\" has no \"torrents\"");
  return util::Error::Ok();
}

void ListingReader::Fault(std::string reason) {
  if (!fault_) fault_ = std::move(reason);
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
        Fault("entry " + std::to_string(entries_) + " of \"torrents\" is " + value.type_name() +
              ", not an object");
      } else if (entries_ > kMaxListedTorrents) {
        Fault("the answer lists more than " + std::to_string(kMaxListedTorrents) + " torrents");
        too_many_ = true;
      } else {
        in_entry_ = true;
        entry_ = json::object();
      }
      break;
    case 3:  // a field of a torrent
      if (in_entry_ && field_ != nullptr) entry_[field_] = std::move(value);
      field_ = nullptr;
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
      too_many_ = false;
      entries_ = 0;
    }
  } else if (depth_ == 3 && in_entry_) {
    field_ = nullptr;
    for (const char* field : fields_)
      if (name == field) field_ = field;
  }
}

void ListingReader::Close() {
  --depth_;
  if (depth_ == 2 && in_entry_) {
    in_entry_ = false;
    if (!fault_) keep_(entry_);
    entry_ = nullptr;
  } else if (depth_ == 1 && in_torrents_) {
    in_torrents_ = false;
  }
}

}  // namespace common
