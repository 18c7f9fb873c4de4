#include "transmission/answer.h"

#include <optional>
#include <string>
#include <utility>

#include "http/reason_phrase.h"
#include "transmission/rpc_names.h"
#include "util/text_escape.h"

namespace transmission {
namespace {

using nlohmann::json;

// JSON-RPC keeps these codes for faults of the protocol itself (a request
// it could not parse, a method it does not know, bad params, its own
// internal error); the daemon's codes for a request it refused are its own.
constexpr int64_t kLowestProtocolCode = -32768;
constexpr int64_t kHighestProtocolCode = -32000;

// What the checks read of JSON-RPC's "error".
util::JsonPaths ErrorPaths() { return {"code", "message", "data/error_string"}; }

// Reads the members of the answer object that the checks need and hands the
// events of its payload ("arguments", or JSON-RPC's "result") on to its
// reader; everything else is read past. Of the legacy "result" only a text
// is kept, of JSON-RPC's "error" what ErrorPaths names.
class AnswerEnvelope final : public util::JsonHandler {
 public:
  AnswerEnvelope(Dialect dialect, ArgumentsReader& arguments)
      : dialect_(dialect), arguments_(arguments) {}

  void Value(json&& value) override {
    const bool opens = value.is_object() || value.is_array();
    if (into_ == nullptr && depth_ == 1) into_ = Into(member_);
    if (into_ != nullptr) {
      into_->Value(std::move(value));
      if (!opens && depth_ == 1) into_ = nullptr;  // the member was this one value
    } else if (depth_ == 0) {
      top_ = std::move(value);
    } else if (depth_ == 1 && top_.is_object()) {
      if (member_ == Member::kTag) tag_ = std::move(value);
      if (member_ == Member::kResult) result_ = std::move(value);
      if (member_ == Member::kVersion) version_ = std::move(value);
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
    if (depth_ == 1) into_ = nullptr;  // the member ends here
  }

  util::Error Verdict(int64_t sent_tag) const {
    return dialect_ == Dialect::kJsonRpc ? JsonRpcVerdict(sent_tag) : LegacyVerdict(sent_tag);
  }

 private:
  // kResult is the legacy result text, kPayload what the reader reads.
  enum class Member { kOther, kTag, kResult, kPayload, kError, kVersion };

  Member MemberOf(const std::string& name) const {
    if (dialect_ == Dialect::kJsonRpc) {
      if (name == "id") return Member::kTag;
      if (name == "result") return Member::kPayload;
      if (name == "error") return Member::kError;
      if (name == "jsonrpc") return Member::kVersion;
      return Member::kOther;
    }
    if (name == "tag") return Member::kTag;
    if (name == "result") return Member::kResult;
    if (name == "arguments") return Member::kPayload;
    return Member::kOther;
  }

  // The handler of the events of a member that is read whole, as it begins;
  // null for one that is not.
  util::JsonHandler* Into(Member member) {
    if (member == Member::kError) {
      error_ = util::JsonBuilder(ErrorPaths());
      has_error_ = true;
      return &error_;
    }
    if (member != Member::kPayload) return nullptr;
    if (dialect_ == Dialect::kLegacy) return &arguments_.Begin(dialect_);
    has_payload_ = true;
    legacy_keys_.Into(arguments_.Begin(dialect_));
    return &legacy_keys_;
  }

  util::Error ObjectVerdict() const;
  util::Error TagVerdict(int64_t sent_tag) const;
  util::Error LegacyVerdict(int64_t sent_tag) const;
  util::Error JsonRpcVerdict(int64_t sent_tag) const;
  util::Error ErrorVerdict() const;

  const Dialect dialect_;
  ArgumentsReader& arguments_;
  LegacyKeys legacy_keys_;             // JSON-RPC's result, in the callers' names
  util::JsonHandler* into_ = nullptr;  // the handler of the member read whole, inside it
  size_t depth_ = 0;                   // the objects and arrays open now
  Member member_ = Member::kOther;     // what the value at depth 1 is
  json top_;                           // the answer, its members left out
  std::optional<json> tag_;
  std::optional<json> result_;
  std::optional<json> version_;
  bool has_payload_ = false;  // of JSON-RPC only: the legacy arguments are optional
  bool has_error_ = false;
  util::JsonBuilder error_;
};

util::Error AnswerEnvelope::ObjectVerdict() const {
  // A null answer reads as an object without members.
  if (!top_.is_null() && !top_.is_object())
    return GarbledAnswer(std::string("the answer is ") + top_.type_name() + ", not an object");
  return util::Error::Ok();
}

// The tag (JSON-RPC's id) tested as both dialects test it once its kind
// passed: missing, or another than the request's.
util::Error AnswerEnvelope::TagVerdict(int64_t sent_tag) const {
  if (!tag_ || (dialect_ == Dialect::kLegacy && tag_->is_null()))
    return util::Error::Of("http answer does not have a tag within it's payload",
                           util::ErrorKind::kDaemon);
  if (!tag_->is_number_integer() || tag_->get<int64_t>() != sent_tag)
    return util::Error::Of("http request tag and answer payload tag do not match",
                           util::ErrorKind::kDaemon);
  return util::Error::Ok();
}

util::Error Refusal(const std::string& words, util::ErrorKind kind = util::ErrorKind::kOther) {
  return util::Error::Of(
      "http request ok but payload does not indicate success: " + util::Printable(words), kind);
}

util::Error AnswerEnvelope::LegacyVerdict(int64_t sent_tag) const {
  if (util::Error failed = ObjectVerdict()) return failed;
  if (tag_ && !tag_->is_null() && !tag_->is_number_integer())
    return GarbledAnswer(std::string("\"tag\" is ") + tag_->type_name() + ", not an integer");
  if (result_ && !result_->is_null() && !result_->is_string())
    return GarbledAnswer(std::string("\"result\" is ") + result_->type_name() + ", not a string");
  if (util::Error failed = TagVerdict(sent_tag)) return failed;
  const std::string result_text =
      !result_ || result_->is_null() ? std::string() : result_->get<std::string>();
  if (result_text != "success") return Refusal(result_text);
  return util::Error::Ok();
}

util::Error AnswerEnvelope::JsonRpcVerdict(int64_t sent_tag) const {
  if (util::Error failed = ObjectVerdict()) return failed;
  if (!version_ || *version_ != "2.0") return GarbledAnswer("\"jsonrpc\" is not \"2.0\"");
  if (has_payload_ == has_error_)
    return GarbledAnswer(has_error_ ? "the answer has both \"result\" and \"error\""
                                    : "the answer has neither \"result\" nor \"error\"");
  const json& error = error_.value();
  if (has_error_ && !error.is_object())
    return GarbledAnswer(std::string("\"error\" is ") + error.type_name() + ", not an object");
  if (has_error_ && !(error.contains("code") && error["code"].is_number_integer()))
    return GarbledAnswer("\"error\" has no integer \"code\"");
  if (has_error_ && !(error.contains("message") && error["message"].is_string()))
    return GarbledAnswer("\"error\" has no text \"message\"");
  if (util::Error failed = TagVerdict(sent_tag)) return failed;
  return has_error_ ? ErrorVerdict() : util::Error::Ok();
}

// The daemon's own words of a JSON-RPC error: data.error_string where it
// gives one, else its message. A fault of the protocol is the daemon's.
util::Error AnswerEnvelope::ErrorVerdict() const {
  const json& error = error_.value();
  const int64_t code = error["code"].get<int64_t>();
  const util::ErrorKind kind = code >= kLowestProtocolCode && code <= kHighestProtocolCode
                                   ? util::ErrorKind::kDaemon
                                   : util::ErrorKind::kOther;
  const auto data = error.find("data");
  if (data != error.end() && data->is_object()) {
    const auto words = data->find("error_string");
    if (words != data->end() && words->is_string()) return Refusal(words->get<std::string>(), kind);
  }
  return Refusal(error["message"].get<std::string>(), kind);
}

}  // namespace

util::JsonHandler& ArgumentsValue::Begin(Dialect) {
  builder_ = util::JsonBuilder(kept_);
  return builder_;
}

util::Error GarbledAnswer(const std::string& reason) {
  return util::Error::Of("can't unmarshall request answer body: " + reason,
                         util::ErrorKind::kDaemon);
}

util::Error CheckAnswer(Dialect dialect, std::string_view body, int64_t sent_tag,
                        ArgumentsReader& arguments) {
  AnswerEnvelope envelope(dialect, arguments);
  if (std::optional<util::JsonError> failed = util::ReadJson(body, envelope))
    return GarbledAnswer(failed->message);
  return envelope.Verdict(sent_tag);
}

util::Result<nlohmann::json> CheckAnswer(Dialect dialect, std::string_view body, int64_t sent_tag) {
  ArgumentsValue value;
  if (util::Error failed = CheckAnswer(dialect, body, sent_tag, value)) return failed;
  // Moved, not copied: a copy recurses once per level of the value.
  return std::move(value.value());
}

util::Error CheckResponse(Dialect dialect, long status, std::string_view body, int64_t sent_tag,
                          ArgumentsReader& arguments) {
  if (status != 200)
    return util::Error::Of(
        "HTTP error " + std::to_string(status) + ": " + std::string(http::ReasonPhrase(status)),
        util::ErrorKind::kDaemon);
  return CheckAnswer(dialect, body, sent_tag, arguments);
}

util::Result<nlohmann::json> CheckResponse(Dialect dialect, long status, std::string_view body,
                                           int64_t sent_tag) {
  ArgumentsValue value;
  if (util::Error failed = CheckResponse(dialect, status, body, sent_tag, value)) return failed;
  return std::move(value.value());
}

}  // namespace transmission
