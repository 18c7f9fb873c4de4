#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "http/fetch.h"
#include "util/error.h"

namespace readers {

// The User-Agent of every fetch of the tool's own.
inline constexpr const char* kUserAgent = "isoferry";

// Fetches a page, list or feed with the tool's own user agent and the
// caller's `headers` (a server's own, such as an API's Accept fields, and
// nothing else) and hands over its body, unread, when the final status is
// 2xx. `options` is for tests; the user agent, the headers and the deadline
// of the FetchBudget that lives are set here whatever it holds.
util::Result<std::unique_ptr<http::BodyStream>> GetResponse(
    const std::string& url, std::span<const std::string_view> headers = {},
    http::FetchOptions options = {});

// How GetBody tells a body that could not be read to its end: as the read
// gives it, or (the release feed's own text) after "Error reading response
// body: ", ending in a newline of its own.
enum class ReadFailure { kAsRead, kReadingResponseBody };

// GetResponse, then its body read whole under the body bound; the fetch's
// error as it gives it, the read's as `failure` says. While a PagesOfRun
// lives, a body it keeps is given again instead of being fetched again.
util::Result<std::string> GetBody(const std::string& url,
                                  std::span<const std::string_view> headers = {},
                                  ReadFailure failure = ReadFailure::kAsRead);

// The bodies one run has read, so that it reads none twice: follow and add
// read a release index and then the pages of its newest release, and some
// distributions share a page or read it as index and as page (a release's
// folder tells whether the release is out, then gives its torrents). One
// lives for a whole run, and at most one at a time. It keeps the latest
// bodies up to kMaxKeptBytes together, so that a run of hostile pages at
// the body bound cannot make it hold them all.
class PagesOfRun {
 public:
  static constexpr size_t kMaxKeptBytes = size_t{8} << 20;

  PagesOfRun();
  ~PagesOfRun();
  PagesOfRun(const PagesOfRun&) = delete;
  PagesOfRun& operator=(const PagesOfRun&) = delete;

  // The body kept for a request, or nullptr.
  const std::string* Find(const std::string& request) const;
  void Keep(std::string request, std::string body);

 private:
  std::deque<std::pair<std::string, std::string>> kept_;  // oldest first
  size_t bytes_ = 0;
};

}  // namespace readers
