#include "transmission/answer.h"

#include <optional>
#include <string>
#include <utility>

#include "http/reason_phrase.h"
#include "util/text_escape.h"

namespace transmission {
namespace {

using nlohmann::json;

// Reads the members of the answer object that the checks need, "tag" and
// "result" (of containers only their kind), and hands the events of
// "arguments" on to its reader; everything else is read past.
class AnswerEnvelope final : public util::JsonHandler {
 public:
  explicit AnswerEnvelope(ArgumentsReader& arguments) : arguments_(arguments) {}

  void Value(json value) override {
    const bool opens = value.is_object() || value.is_array();
    if (into_ == nullptr && depth_ == 1 && member_ == Member::kArguments)
      into_ = &arguments_.Begin();
    if (into_ != nullptr) {
      into_->Value(std::move(value));
      if (!opens && depth_ == 1) into_ = nullptr;  // the arguments were this one value
    } else if (depth_ == 0) {
      top_ = std::move(value);
    } else if (depth_ == 1 && top_.is_object()) {
      if (member_ == Member::kTag) tag_ = std::move(value);
      if (member_ == Member::kResult) result_ = std::move(value);
    }
    if (depth_ == 1) member_ = Member::kOther;
    if (opens) ++depth_;
  }
  void Key(std::string& name) override {
    if (into_ != nullptr) return into_->Key(name);
    if (depth_ == 1 && top_.is_object()) member_ = MemberOf(name);
  }
  void Close() override {
    --depth_;
    if (into_ == nullptr) return;
    into_->Close();
    if (depth_ == 1) into_ = nullptr;  // the arguments end here
  }

  util::Error Verdict(int64_t sent_tag) const;

 private:
  enum class Member { kOther, kTag, kResult, kArguments };

  static Member MemberOf(const std::string& name) {
    if (name == "tag") return Member::kTag;
    if (name == "result") return Member::kResult;
    if (name == "arguments") return Member::kArguments;
    return Member::kOther;
  }

  ArgumentsReader& arguments_;
  util::JsonHandler* into_ = nullptr;  // the reader's handler, inside the arguments
  size_t depth_ = 0;                   // the objects and arrays open now
  Member member_ = Member::kOther;     // what the value at depth 1 is
  json top_;                           // the answer, its members left out
  std::optional<json> tag_;
  std::optional<json> result_;
};

util::Error AnswerEnvelope::Verdict(int64_t sent_tag) const {
  // A null answer reads as an object without members.
  if (!top_.is_null() && !top_.is_object())
    return GarbledAnswer(std::string("the answer is ") + top_.type_name() + ", not an object");
  if (tag_ && !tag_->is_null() && !tag_->is_number_integer())
    return GarbledAnswer(std::string("\"tag\" is ") + tag_->type_name() + ", not an integer");
  if (result_ && !result_->is_null() && !result_->is_string())
    return GarbledAnswer(std::string("\"result\" is ") + result_->type_name() + ", not a string");

  if (!tag_ || tag_->is_null())
    return util::Error::Of("http answer does not have a tag within it's payload",
                           util::ErrorKind::kDaemon);
  if (tag_->get<int64_t>() != sent_tag)
    return util::Error::Of("http request tag and answer payload tag do not match",
                           util::ErrorKind::kDaemon);
  const std::string result_text =
      !result_ || result_->is_null() ? std::string() : result_->get<std::string>();
  if (result_text != "success")
    return util::Error::Of("http request ok but payload does not indicate success: " +
                           util::Printable(result_text));
  return util::Error::Ok();
}

}  // namespace

util::JsonHandler& ArgumentsValue::Begin() {
  builder_ = util::JsonBuilder();
  return builder_;
}

util::Error GarbledAnswer(const std::string& reason) {
  return util::Error::Of("can't unmarshall request answer body: " + reason,
                         util::ErrorKind::kDaemon);
}

util::Error CheckAnswer(std::string_view body, int64_t sent_tag, ArgumentsReader& arguments) {
  AnswerEnvelope envelope(arguments);
  if (std::optional<util::JsonError> failed = util::ReadJson(body, envelope))
    return GarbledAnswer(failed->message);
  return envelope.Verdict(sent_tag);
}

util::Result<nlohmann::json> CheckAnswer(std::string_view body, int64_t sent_tag) {
  ArgumentsValue value;
  if (util::Error failed = CheckAnswer(body, sent_tag, value)) return failed;
  // Moved, not copied: a copy recurses once per level of the value.
  return std::move(value.value());
}

util::Error CheckResponse(long status, std::string_view body, int64_t sent_tag,
                          ArgumentsReader& arguments) {
  if (status != 200)
    return util::Error::Of(
        "HTTP error " + std::to_string(status) + ": " + std::string(http::ReasonPhrase(status)),
        util::ErrorKind::kDaemon);
  return CheckAnswer(body, sent_tag, arguments);
}

util::Result<nlohmann::json> CheckResponse(long status, std::string_view body, int64_t sent_tag) {
  ArgumentsValue value;
  if (util::Error failed = CheckResponse(status, body, sent_tag, value)) return failed;
  return std::move(value.value());
}

}  // namespace transmission
