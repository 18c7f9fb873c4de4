/*
 * Checks an address, fetches it and turns any status outside 2xx into an error, with an optional
 * store of bodies already read. GetBody builds on GetResponse: it looks in the living PagesOfRun
 * first, and after a miss fetches, reads the whole body and stores it. The two meet through the
 * file-wide pointer run_pages, which the constructor sets and the destructor clears.
 */
#include "readers/get_response.h"

#include "http/client_error.h"
#include "http/url.h"
#include "readers/fetch_budget.h"
#include "util/text_escape.h"

namespace readers {
namespace {

PagesOfRun* run_pages = nullptr;  // the one that lives, if any

// What makes two requests the same: the address and the fields sent.
std::string RequestKey(const std::string& url, std::span<const std::string_view> headers) {
  // Header order counts: the same fields in another order make another key, which costs only a
  // second fetch.
  std::string key = url;
  for (std::string_view header : headers) key.append("\n").append(header);
  return key;
}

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
  options.shared_deadline = FetchBudget::Current();
  util::Result<http::Response> response = http::Fetch(url, options);
  if (!response.ok())
    return util::Error::Of("Error while making request: " + response.error().message(),
                           util::Trailer::kBlankLine);
  http::Response& answer = response.value();
  // A 3xx that comes back as the final status is an error too, as its body is not the page asked
  // for.
  if (answer.status < 200 || answer.status > 299) {
    const util::Error failed = util::Error::Of(
        "Error: " + std::to_string(answer.status) + " " + util::Printable(answer.status_text),
        util::Trailer::kBlankLine);
    // The message is the same either way; only the kind lets a caller tell a missing page from
    // other failures.
    return answer.status == 404 || answer.status == 410 ? failed.As(util::ErrorKind::kNotFound)
                                                        : failed;
  }
  return std::move(answer.body);
}

util::Result<std::string> GetBody(const std::string& url, std::span<const std::string_view> headers,
                                  ReadFailure failure) {
  const std::string key = run_pages != nullptr ? RequestKey(url, headers) : std::string();
  // Returns a copy, so the result outlives the entry's removal by a later Keep.
  if (run_pages != nullptr)
    if (const std::string* kept = run_pages->Find(key)) return *kept;
  util::Result<std::unique_ptr<http::BodyStream>> body = GetResponse(url, headers);
  if (!body.ok()) return body.error();
  util::Result<std::string> text = http::ReadAll(*body.value());
  if (!text.ok() && failure == ReadFailure::kReadingResponseBody)
    return util::Error::Of("Error reading response body: " + text.error().message(),
                           util::Trailer::kBlankLine);
  // A body whose read failed is not stored, so the next call fetches it again.
  if (text.ok() && run_pages != nullptr) run_pages->Keep(key, text.value());
  return text;
}

PagesOfRun::PagesOfRun() { run_pages = this; }

PagesOfRun::~PagesOfRun() { run_pages = nullptr; }

// The pointer holds until Keep drops that entry or the object ends.
const std::string* PagesOfRun::Find(const std::string& request) const {
  for (const auto& [key, body] : kept_)
    if (key == request) return &body;
  return nullptr;
}

void PagesOfRun::Keep(std::string request, std::string body) {
  // This test also ensures the loop below ends before kept_ runs empty.
  if (body.size() > kMaxKeptBytes) return;
  // With 5 and 2 MiB kept, a 4 MiB body makes 11, over 8; dropping the oldest leaves 2 + 4 = 6,
  // which fits. Keys are not counted.
  while (bytes_ + body.size() > kMaxKeptBytes) {
    bytes_ -= kept_.front().second.size();
    kept_.pop_front();
  }
  // The size must be taken before the move below empties body.
  bytes_ += body.size();
  kept_.emplace_back(std::move(request), std::move(body));
}

}  // namespace readers
