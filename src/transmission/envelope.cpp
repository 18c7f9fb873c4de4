/*
 * Turns a call into the request text of either dialect. Both encoders build an ordered object, so
 * members go out in the order they are inserted, and pass it to Written for dumping and escaping.
 * The JSON-RPC one first translates the method and the arguments, and returns the first failure
 * unsent.
 */
#include "transmission/envelope.h"

#include "transmission/rpc_names.h"

namespace transmission {
namespace {

// These bytes occur in JSON text only inside strings, never inside a UTF-8
// sequence, so replacing them keeps the text valid and its meaning unchanged.
std::string EscapeHtmlBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The envelope as sent: compact, then a newline.
util::Result<std::string> Written(const nlohmann::ordered_json& envelope) {
  try {
    // Invalid UTF-8 becomes U+FFFD instead of throwing, so one bad byte in a name does not fail
    // the call.
    std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return EscapeHtmlBytes(text) + "\n";
  } catch (const nlohmann::json::exception& e) {
    return util::Error::Of(e.what());
  }
}

}  // namespace

util::Result<std::string> EncodeEnvelope(const std::string& method,
                                         const nlohmann::ordered_json& arguments, int64_t tag) {
  nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
  envelope["method"] = method;
  // Null arguments are left out, but an empty object is still written as {}.
  if (!arguments.is_null()) envelope["arguments"] = arguments;
  if (tag != 0) envelope["tag"] = tag;
  return Written(envelope);
}

util::Result<std::string> EncodeJsonRpcEnvelope(const std::string& method,
                                                const nlohmann::ordered_json& arguments,
                                                int64_t id) {
  const util::Result<std::string_view> name = JsonRpcName(method);
  if (!name.ok()) return name.error();
  util::Result<nlohmann::ordered_json> params = JsonRpcParams(arguments);
  if (!params.ok()) return params.error();
  nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
  envelope["jsonrpc"] = "2.0";
  envelope["method"] = name.value();
  if (!params.value().is_null()) envelope["params"] = std::move(params.value());
  // Written even when zero: JSON-RPC takes a request without an id as a notification, which gets
  // no answer.
  envelope["id"] = id;
  return Written(envelope);
}

}  // namespace transmission
