/*
 * Fetches an address in three steps: check that it is an http or https address, send the request
 * with headers set here, and accept nothing but a 2xx status. Failures at each step become errors
 * with their own wording, and on success the body stream passes to the caller.
 */
#include "common/get_response.h"

#include <curl/curl.h>

#include "http/client_error.h"
#include "http/curl_handles.h"
#include "util/text_escape.h"

namespace common {
namespace {

constexpr const char* kUserAgent = "isoferry";

// A text that is no absolute http(s) address never reaches the network.
util::Error CheckAddress(const std::string& url) {
  http::EnsureCurlInitialised();
  http::UrlHandle parsed(curl_url());
  // With no flags set, curl refuses an address without a scheme instead of guessing one.
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK)
    return util::Error::Of("can't make a request for \"" + http::ShownAddress(url) +
                           "\": " + curl_url_strerror(rc));
  char* scheme = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  // Copied before curl_free releases the buffer; a null scheme becomes empty text, which the test
  // below refuses.
  const std::string text = scheme == nullptr ? "" : scheme;
  curl_free(scheme);
  // Parsing alone is not enough, since curl may support further schemes, such as ftp, whose
  // addresses parse well.
  if (text != "https" && text != "http")
    return util::Error::Of("can't make a request for \"" + http::ShownAddress(url) +
                           "\": unsupported scheme");
  return util::Error::Ok();
}

}  // namespace

util::Result<std::unique_ptr<http::BodyStream>> GetResponse(const std::string& url,
                                                            http::FetchOptions options) {
  if (util::Error bad = CheckAddress(url)) return bad;
  options.user_agent = kUserAgent;
  // Drops whatever headers the caller's options held, so the ones added below are the whole list
  // handed to Fetch.
  options.headers.clear();
  if (url.find("github") != std::string::npos) {
    options.headers.push_back("Accept: application/vnd.github.v3.text-match+json");
    options.headers.push_back("Accept: application/vnd.github.moondragon+json");
  }
  util::Result<http::Response> response = http::Fetch(url, options);
  if (!response.ok())
    return util::Error::Of("Error while making request: " + response.error().message() + "\n");
  http::Response& answer = response.value();
  if (answer.status < 200 || answer.status > 299)
    return util::Error::Of("Error: " + std::to_string(answer.status) + " " +
                           util::Printable(answer.status_text) + "\n");
  // Moves the stream out of the response unread; reading it, and meeting any error on the way, is
  // left to the caller.
  return std::move(answer.body);
}

}  // namespace common
