#include "util/json_decode.h"

#include "util/text_escape.h"

namespace util {
namespace {

// A first pass that only counts nesting, and stops at the limit. It keeps
// nothing, so it costs less than the parse that follows; the parse itself
// then sees only documents within the limit.
class DepthCheck {
 public:
  explicit DepthCheck(size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(nlohmann::json::number_integer_t) { return true; }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool key(std::string&) { return true; }
  bool start_object(size_t) { return Open(); }
  bool start_array(size_t) { return Open(); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  // The parse proper gives the message of a syntax error.
  bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }

  bool too_deep() const { return too_deep_; }

 private:
  bool Open() {
    too_deep_ = ++depth_ > max_depth_;
    return !too_deep_;
  }
  bool Close() {
    --depth_;
    return true;
  }

  const size_t max_depth_;
  size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

std::optional<JsonError> DecodeJson(std::string_view text, nlohmann::json& value,
                                    size_t max_depth) {
  DepthCheck check(max_depth);
  try {
    nlohmann::json::sax_parse(text, &check);
    if (check.too_deep())
      return JsonError{
          "the JSON document nests deeper than " + std::to_string(max_depth) + " levels", false,
          true};
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // A document that stops before it is complete fails past its last byte.
    // The parser's text quotes the bytes it last read, as they came.
    return JsonError{Printable(e.what()), e.byte > text.size(), false};
  } catch (const nlohmann::json::exception& e) {  // a number too large, for one
    return JsonError{Printable(e.what()), false, false};
  }
  return std::nullopt;
}

}  // namespace util
