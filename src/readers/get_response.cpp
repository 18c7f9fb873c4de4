#include "readers/get_response.h"

#include "http/client_error.h"
#include "http/url.h"
#include "util/text_escape.h"

namespace readers {
namespace {

constexpr const char* kUserAgent = "isoferry";

// A text that is no absolute http(s) address never reaches the network.
util::Error CheckAddress(const std::string& url) {
  const http::Url parsed(url);
  if (!parsed.ok())
    return util::Error::Of("can't make a request for \"" + http::ShownAddress(url) +
                           "\": " + parsed.reason());
  const std::string scheme = parsed.Scheme();
  if (scheme != "https" && scheme != "http")
    return util::Error::Of("can't make a request for \"" + http::ShownAddress(url) +
                           "\": unsupported scheme");
  return util::Error::Ok();
}

}  // namespace

util::Result<std::unique_ptr<http::BodyStream>> GetResponse(
    const std::string& url, std::span<const std::string_view> headers, http::FetchOptions options) {
  if (util::Error bad = CheckAddress(url)) return bad;
  options.user_agent = kUserAgent;
  options.headers.assign(headers.begin(), headers.end());
  util::Result<http::Response> response = http::Fetch(url, options);
  if (!response.ok())
    return util::Error::Of("Error while making request: " + response.error().message(),
                           util::Trailer::kBlankLine);
  http::Response& answer = response.value();
  if (answer.status < 200 || answer.status > 299)
    return util::Error::Of(
        "Error: " + std::to_string(answer.status) + " " + util::Printable(answer.status_text),
        util::Trailer::kBlankLine);
  return std::move(answer.body);
}

util::Result<std::string> GetBody(const std::string& url,
                                  std::span<const std::string_view> headers) {
  util::Result<std::unique_ptr<http::BodyStream>> body = GetResponse(url, headers);
  if (!body.ok()) return body.error();
  return http::ReadAll(*body.value());
}

}  // namespace readers
