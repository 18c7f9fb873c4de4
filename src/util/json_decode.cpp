/*
 * Reads JSON text as a stream of events and can build a value from just the parts a caller names.
 * ReadJson runs the parser, whose events pass through an adapter that bounds the nesting and keeps
 * the fault that ended the parse. JsonBuilder is a handler for such events: it looks up each value
 * under its parent's node in a JsonPaths tree, then places it or reads past it. Elements of a
 * streamed array go to a reader one at a time, so that array does not grow with the input.
 */
#include "util/json_decode.h"

#include <algorithm>
#include <utility>

#include "util/text_escape.h"

namespace util {
namespace {

// Turns the parser's events into the handler's, counting how deep the
// document is open, and stops at the limit or at the first fault.
class DepthLimited final : public nlohmann::json_sax<nlohmann::json> {
 public:
  DepthLimited(JsonHandler& handler, size_t max_depth, size_t text_size)
      : handler_(handler), max_depth_(max_depth), text_size_(text_size) {}

  bool null() override { return Pass(nullptr); }
  bool boolean(bool value) override { return Pass(value); }
  bool number_integer(number_integer_t value) override { return Pass(value); }
  bool number_unsigned(number_unsigned_t value) override { return Pass(value); }
  bool number_float(number_float_t value, const string_t&) override { return Pass(value); }
  bool string(string_t& value) override { return Pass(std::move(value)); }
  bool binary(binary_t& value) override { return Pass(nlohmann::json::binary(std::move(value))); }
  bool key(string_t& name) override {
    handler_.Key(name);
    return true;
  }
  bool start_object(size_t) override { return Open(nlohmann::json::object()); }
  bool start_array(size_t) override { return Open(nlohmann::json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(size_t position, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    // A document that stops before it is complete fails past its last byte.
    // The parser's text quotes the bytes it last read, as they came.
    error_ = JsonError{Printable(failure.what()), position > text_size_, false};
    return false;
  }

  const std::optional<JsonError>& error() const { return error_; }

 private:
  bool Pass(nlohmann::json value) {
    handler_.Value(std::move(value));
    return true;
  }
  // Only containers count, and the limit itself is allowed: with max_depth_ 2, "[[" passes and a
  // third "[" stops the parse before the handler sees it.
  bool Open(nlohmann::json empty) {
    if (++depth_ > max_depth_) {
      error_ =
          JsonError{"the JSON document nests deeper than " + std::to_string(max_depth_) + " levels",
                    false, true};
      return false;
    }
    return Pass(std::move(empty));
  }
  bool Close() {
    --depth_;
    handler_.Close();
    return true;
  }

  JsonHandler& handler_;
  const size_t max_depth_;
  const size_t text_size_;
  size_t depth_ = 0;
  std::optional<JsonError> error_;
};

}  // namespace

// The handler has already had the events that came before a fault, so on an error what it gathered
// is partial.
std::optional<JsonError> ReadJson(std::string_view text, JsonHandler& handler, size_t max_depth) {
  DepthLimited limited(handler, max_depth, text.size());
  try {
    nlohmann::json::sax_parse(text, &limited);
  } catch (const nlohmann::json::exception& e) {  // the library's other failures
    return JsonError{Printable(e.what()), false, false};
  }
  return limited.error();
}

std::optional<JsonError> DecodeJson(std::string_view text, nlohmann::json& value,
                                    size_t max_depth) {
  // Built aside, so that a failure leaves the caller's value as it was.
  JsonBuilder builder;
  if (std::optional<JsonError> failed = ReadJson(text, builder, max_depth)) return failed;
  value = std::move(builder.value());
  return std::nullopt;
}

JsonPaths::JsonPaths(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    size_t node = kDocument;
    // Paths with a common start share its nodes: "a/b" and "a/c" make a node 1, b node 2 and c
    // node 3, both under 1. The <= lets an empty last name count as a step.
    for (size_t begin = 0; begin <= path.size();) {
      const size_t end = std::min(path.find('/', begin), path.size());
      const std::string_view name = path.substr(begin, end - begin);
      const bool elements = name == "*";
      begin = end + 1;
      size_t child = Child(node, elements, elements ? std::string_view() : name);
      if (child == kNone) {
        steps_.push_back(Step{node, elements, elements ? std::string() : std::string(name)});
        child = steps_.size();
      }
      node = child;
    }
  }
}

JsonPaths JsonPaths::Whole() {
  JsonPaths whole;
  whole.whole_ = true;
  return whole;
}

size_t JsonPaths::Child(size_t node, bool elements, std::string_view name) const {
  // Every value then stands at the document's own node, so nothing is read past.
  if (whole_) return kDocument;
  for (size_t i = 0; i < steps_.size(); ++i)
    if (steps_[i].parent == node && steps_[i].elements == elements && steps_[i].name == name)
      return i + 1;
  return kNone;
}

void JsonBuilder::Value(nlohmann::json&& value) {
  const bool opens = value.is_object() || value.is_array();
  // Inside a value read past, only containers matter, to find the Close that ends it: {"a":[1]}
  // takes skipped_ to 1, then 2, and its two closes bring it back to 0.
  if (skipped_ > 0) {
    if (opens) ++skipped_;
    return;
  }
  size_t node = JsonPaths::kDocument;
  nlohmann::json* placed = &value_;
  if (open_.empty()) {
    value_ = std::move(value);
  } else {
    const Open& parent = open_.back();
    const bool element = parent.value->is_array();
    node = element ? kept_.Elements(parent.node) : kept_.Member(parent.node, key_);
    if (node == JsonPaths::kNone) {
      if (opens) skipped_ = 1;
      return;
    }
    if (element) {
      parent.value->push_back(std::move(value));
      placed = &parent.value->back();
    } else {
      // A repeated key overwrites the earlier value, so the last one stays.
      placed = &(*parent.value)[key_];
      *placed = std::move(value);
    }
  }
  if (opens) {
    const bool streamed =
        elements_ != nullptr && placed->is_array() && kept_.Elements(node) != JsonPaths::kNone;
    // The pointer stays good while this container is open, since its parent takes no further value
    // until it closes.
    open_.push_back(Open{placed, node, streamed});
    if (streamed) elements_->Begin();
  } else if (!open_.empty()) {
    Complete(open_.back());
  }
}

void JsonBuilder::Key(std::string& name) {
  if (skipped_ == 0) key_ = std::move(name);
}

void JsonBuilder::Close() {
  if (skipped_ > 0) {
    --skipped_;
    return;
  }
  // Popped first, so that back() is the parent, whose newest value is now complete.
  open_.pop_back();
  if (!open_.empty()) Complete(open_.back());
}

// A value placed in `parent` is complete: an element of a streamed array
// goes to the reader and out of the array.
void JsonBuilder::Complete(Open& parent) {
  if (!parent.streamed) return;
  // The reader gets the element before it is removed, so a streamed array holds one at most and
  // ends up empty.
  elements_->Element(parent.value->back());
  parent.value->get_ref<nlohmann::json::array_t&>().pop_back();
}

}  // namespace util
