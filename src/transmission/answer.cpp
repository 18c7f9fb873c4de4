#include "transmission/answer.h"

#include <optional>
#include <string>
#include <utility>

#include "http/reason_phrase.h"
#include "util/json_decode.h"
#include "util/text_escape.h"

namespace transmission {
namespace {

util::Error Unmarshall(const std::string& reason) {
  return util::Error::Of("can't unmarshall request answer body: " + reason);
}

}  // namespace

util::Error CheckAnswer(std::string_view body, int64_t sent_tag, nlohmann::json& arguments,
                        bool* refused) {
  nlohmann::json answer;
  if (std::optional<util::JsonError> failed = util::DecodeJson(body, answer))
    return Unmarshall(failed->message);
  // A null answer decodes as an object without members.
  if (answer.is_null()) answer = nlohmann::json::object();
  if (!answer.is_object())
    return Unmarshall(std::string("the answer is ") + answer.type_name() + ", not an object");
  const auto tag = answer.find("tag");
  const auto result = answer.find("result");
  if (tag != answer.end() && !tag->is_null() && !tag->is_number_integer())
    return Unmarshall(std::string("\"tag\" is ") + tag->type_name() + ", not an integer");
  if (result != answer.end() && !result->is_null() && !result->is_string())
    return Unmarshall(std::string("\"result\" is ") + result->type_name() + ", not a string");

  if (tag == answer.end() || tag->is_null())
    return util::Error::Of("http answer does not have a tag within it's payload");
  if (tag->get<int64_t>() != sent_tag)
    return util::Error::Of("http request tag and answer payload tag do not match");
  const std::string result_text =
      result == answer.end() || result->is_null() ? std::string() : result->get<std::string>();
  if (result_text != "success") {
    if (refused != nullptr) *refused = true;
    return util::Error::Of("http request ok but payload does not indicate success: " +
                           util::Printable(result_text));
  }
  // Moved, not copied: a copy recurses once per level of the value.
  const auto args = answer.find("arguments");
  arguments = args == answer.end() ? nlohmann::json() : std::move(*args);
  return util::Error::Ok();
}

util::Error CheckResponse(long status, std::string_view body, int64_t sent_tag,
                          nlohmann::json& arguments, bool* refused) {
  if (status != 200)
    return util::Error::Of("HTTP error " + std::to_string(status) + ": " +
                           std::string(http::ReasonPhrase(status)));
  return CheckAnswer(body, sent_tag, arguments, refused);
}

}  // namespace transmission
