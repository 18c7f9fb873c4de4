#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "transmission/dialect.h"
#include "util/error.h"
#include "util/json_decode.h"

namespace transmission {

// What reads an answer's "arguments" while the answer is parsed, so that a
// large one need not be held whole.
class ArgumentsReader {
 public:
  virtual ~ArgumentsReader() = default;
  // An "arguments" member begins: the handler of its events, which forgets
  // what an earlier one of the same answer gave (of a member given twice
  // the last counts, as in the parser's own value). `dialect` is the one
  // the answer is read in (its keys come in the legacy spelling either way,
  // but the texts in it are the daemon's own). Not called for an answer
  // without arguments.
  virtual util::JsonHandler& Begin(Dialect dialect) = 0;
};

// Keeps of an answer's arguments, as a value, what `kept` names (see
// util::JsonPaths; by default, all of them).
class ArgumentsValue final : public ArgumentsReader {
 public:
  explicit ArgumentsValue(util::JsonPaths kept = util::JsonPaths::Whole())
      : kept_(std::move(kept)) {}
  util::JsonHandler& Begin(Dialect dialect) override;
  // Null when the answer had none.
  nlohmann::json& value() { return builder_.value(); }

 private:
  const util::JsonPaths kept_;
  util::JsonBuilder builder_{kept_};
};

// Decodes the body of a 200 answer in `dialect` and checks its tag and
// result, handing the events of its "arguments" to `arguments` as they are
// read. Whatever the reader was given belongs to an answer that passed only
// when this succeeds. A result other than "success", a well-formed refusal
// of the request, is an error of kind kOther; every other fault is the
// daemon's (kDaemon).
//
// In JSON-RPC the id stands for the tag, and the answer holds either a
// "result", read as the legacy "arguments" are, its keys in the legacy
// spelling (see LegacyKeys), or an "error", whose data.error_string or else
// its message is the refusal's text; the error of the protocol itself
// (codes -32768 to -32000) is the daemon's. The messages are those of the
// legacy protocol, word for word.
util::Error CheckAnswer(Dialect dialect, std::string_view body, int64_t sent_tag,
                        ArgumentsReader& arguments);

// As above, keeping the answer's "arguments" whole: null when it has none.
util::Result<nlohmann::json> CheckAnswer(Dialect dialect, std::string_view body, int64_t sent_tag);

// The verdict on an answer other than a session-id refusal: its status (any
// but 200 is the daemon's failure), then its body as CheckAnswer reads it.
util::Error CheckResponse(Dialect dialect, long status, std::string_view body, int64_t sent_tag,
                          ArgumentsReader& arguments);
util::Result<nlohmann::json> CheckResponse(Dialect dialect, long status, std::string_view body,
                                           int64_t sent_tag);

// An answer that cannot be read as what it must be, for `reason`: the
// daemon's failure.
util::Error GarbledAnswer(const std::string& reason);

}  // namespace transmission
