#include "http/fetch.h"

#include <curl/curl.h>


#include "http/client_error.h"
#include "http/curl_handles.h"
#include "http/transfer.h"

namespace http {
namespace {

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address as a Referer: without user name and password.
std::string RefererFor(const std::string& url) {
  UrlHandle parsed(curl_url());
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return url;
  std::string referer(text);
  curl_free(text);
  return referer;
}

}  // namespace

BodyStream::BodyStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
BodyStream::~BodyStream() = default;

util::Result<size_t> BodyStream::Read(char* buffer, size_t size) {
  return transfer_->Read(buffer, size);
}

util::Result<std::string> ReadAll(BodyStream& body) {
  std::string all;
  char chunk[16384];
  while (true) {
    util::Result<size_t> n = body.Read(chunk, sizeof chunk);
    if (!n.ok()) return n.error();
    if (n.value() == 0) return all;
    all.append(chunk, n.value());
  }
}

util::Result<Response> Fetch(const std::string& url, const FetchOptions& options) {
  const ProxyEnvironment proxies = ProxyEnvironment::From(options.env);
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->usable())
    return util::Error::Of(ClientErrorText("Get", url, "libcurl could not make a transfer handle"));
  std::string address = url;
  std::string referer;
  for (int request = 1;; ++request) {
    transfer->Start(address, referer, options, proxies);
    transfer->AwaitHeaders();
    if (transfer->failed())
      return util::Error::Of(ClientErrorText("Get", address, transfer->Cause()));
    const long status = transfer->Status();
    const std::string target = IsRedirect(status) ? transfer->RedirectTarget() : "";
    if (target.empty()) {
      Response response{status, transfer->StatusText(), nullptr};
      response.body = std::make_unique<BodyStream>(std::move(transfer));
      return response;
    }
    if (request == kMaxRequestsPerFetch)
      return util::Error::Of(ClientErrorText("Get", target, "stopped after 10 redirects"));
    transfer->Drain();
    const bool downgrade = SchemeOf(address) == "https" && SchemeOf(target) == "http";
    referer = downgrade ? "" : RefererFor(address);
    address = target;
  }
}

}  // namespace http
