#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/environment.h"
#include "http/limits.h"
#include "http/redaction.h"
#include "util/error.h"

namespace http {

struct PostOptions {
  std::string user_agent;
  // Basic authentication, sent with the first request (empty texts too).
  std::string user;
  std::string password;
  std::chrono::milliseconds time_limit{0};  // one whole exchange; none when zero
  size_t max_answer_size = kMaxBodySize;    // decoded
  EnvLookup env = ProcessEnv;
};

// One header field of a request; an empty value is sent as an empty field.
using HeaderField = std::pair<std::string, std::string>;

struct PostAnswer {
  long status = 0;
  std::string body;  // decoded
  // The values of the answer's fields asked for, in the order asked; empty
  // for one that is absent.
  std::vector<std::string> fields;
};

// POSTs to one address over HTTP/1.1, each on the one kept-alive connection
// of its handle, with the bounds, proxy choice and trust of every request.
// The body goes out chunked and is resent whole when libcurl finds the kept-alive
// connection closed and opens a new one.
class PostSession {
 public:
  // `shown_address` is the address as errors name it; `secrets` are hidden in
  // libcurl's words, besides the passwords of the address and the proxies.
  PostSession(std::string address, std::string shown_address, PostOptions options, Secrets secrets);
  ~PostSession();
  PostSession(PostSession&&) noexcept;
  PostSession& operator=(PostSession&&) noexcept;

  // Whether libcurl could make the handle; a session that cannot never sends.
  bool usable() const;

  // One exchange; `wanted_fields` name the answer's header fields to return,
  // and `time_limit`, when given, bounds it instead of the options' own. The
  // error, `Post "ADDRESS": CAUSE`, is for a request that could not be sent or
  // answered, or an answer over its bound; any status is an answer. A request
  // sent whose answer did not come in time is of kind kUnanswered.
  util::Result<PostAnswer> Post(const std::string& body, const std::vector<HeaderField>& fields,
                                std::initializer_list<const char*> wanted_fields,
                                std::optional<std::chrono::milliseconds> time_limit = {});

 private:
  struct Handle;  // libcurl's handle and the bounds tied to it, which stay put
  std::unique_ptr<Handle> handle_;
};

}  // namespace http
