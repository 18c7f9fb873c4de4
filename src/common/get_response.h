#pragma once

#include <memory>
#include <string>

#include "http/fetch.h"
#include "util/error.h"

namespace common {

// Fetches a page, list or feed with the tool's own headers and hands over its
// body, unread, when the final status is 2xx. `options` is for tests; the
// headers are set here whatever it holds.
util::Result<std::unique_ptr<http::BodyStream>> GetResponse(const std::string& url,
                                                            http::FetchOptions options = {});

}  // namespace common
