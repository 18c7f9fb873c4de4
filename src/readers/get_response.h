#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "http/fetch.h"
#include "util/error.h"

namespace readers {

// Fetches a page, list or feed with the tool's own user agent and the
// caller's `headers` (a server's own, such as an API's Accept fields, and
// nothing else) and hands over its body, unread, when the final status is
// 2xx. `options` is for tests; the user agent and headers are set here
// whatever it holds.
util::Result<std::unique_ptr<http::BodyStream>> GetResponse(
    const std::string& url, std::span<const std::string_view> headers = {},
    http::FetchOptions options = {});

// GetResponse, then its body read whole under the body bound; the fetch's
// error or the read's, as each gives it.
util::Result<std::string> GetBody(const std::string& url,
                                  std::span<const std::string_view> headers = {});

}  // namespace readers
