#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "util/error.h"

namespace transmission {

// Decodes the body of a 200 answer and checks its tag and result. On success
// `arguments` holds the answer's "arguments" (null when it has none). When
// the only fault is a result other than "success", a well-formed refusal of
// the request, `refused` (if given) is set.
util::Error CheckAnswer(std::string_view body, int64_t sent_tag, nlohmann::json& arguments,
                        bool* refused = nullptr);

// The verdict on an answer other than a session-id refusal: its status, then
// its body as CheckAnswer reads it.
util::Error CheckResponse(long status, std::string_view body, int64_t sent_tag,
                          nlohmann::json& arguments, bool* refused = nullptr);

}  // namespace transmission
