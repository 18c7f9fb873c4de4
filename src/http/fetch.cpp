/*
 * Follows a GET through its redirects on one Transfer, then hands that transfer to a BodyStream,
 * so the body is read as the caller asks for it. Each round starts a request, awaits its headers,
 * checks for failure and asks for a redirect target; an empty target ends the loop. ReadAll
 * gathers such a stream into one string under its size bound.
 */
#include "http/fetch.h"

#include "http/client_error.h"
#include "http/transfer.h"
#include "http/url.h"
#include "util/quantity_text.h"

namespace http {
namespace {

// The address as a Referer: without user name and password.
std::string RefererFor(const std::string& url) {
  Url parsed(url);
  parsed.DropCredentialsAndFragment();
  util::Result<std::string> referer = parsed.Text();
  return referer.ok() ? referer.value() : url;
}

util::Error GetError(const std::string& address, const std::string& cause) {
  return util::Error::Of(ClientErrorText("Get", address, cause));
}

}  // namespace

BodyStream::BodyStream(std::unique_ptr<Transfer> transfer, std::string address, size_t max_size)
    : transfer_(std::move(transfer)), address_(std::move(address)), max_size_(max_size) {}
// Defined here, where Transfer is a complete type, as unique_ptr needs to delete it.
BodyStream::~BodyStream() = default;

util::Result<size_t> BodyStream::Read(char* buffer, size_t size) {
  return transfer_->Read(buffer, size);
}

bool BodyStream::TimedOut() const { return transfer_->expired(); }

util::Result<std::string> ReadAll(BodyStream& body) {
  std::string all;
  char chunk[16384];
  while (true) {
    util::Result<size_t> n = body.Read(chunk, sizeof chunk);
    // A bound of this fetch names the address; libcurl's causes stay bare.
    if (!n.ok()) return body.TimedOut() ? GetError(body.address(), n.error().message()) : n.error();
    if (n.value() == 0) return all;
    // The subtraction cannot wrap, as the text kept never outgrows the bound. With a bound of
    // 20000 and 16384 bytes held, a chunk of 3616 fits and one of 3617 fails.
    if (n.value() > body.max_size() - all.size())
      return GetError(body.address(), "the page is larger than " +
                                          util::SizeText(body.max_size(), util::SizeForm::kExact));
    all.append(chunk, n.value());
  }
}

util::Result<Response> Fetch(const std::string& url, const FetchOptions& options) {
  // Read once, so every request of a redirect chain sees the same proxy settings.
  const ProxyEnvironment proxies = ProxyEnvironment::From(options.env);
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->usable()) return GetError(url, "libcurl could not make a transfer handle");
  std::string address = url;
  std::string referer;
  for (int request = 1;; ++request) {
    transfer->Start(address, referer, options, proxies);
    transfer->AwaitHeaders();
    if (transfer->failed()) return GetError(address, transfer->Cause());
    util::Result<std::string> target = transfer->RedirectTarget();
    if (!target.ok()) return target.error();
    if (target.value().empty()) {
      // Status and text are taken before the transfer is moved into the body.
      Response response{transfer->Status(), transfer->StatusText(), nullptr};
      response.body =
          std::make_unique<BodyStream>(std::move(transfer), address, options.max_body_size);
      return response;
    }
    // This counts requests, not redirects: a redirect answered to the last allowed request is
    // refused.
    if (request == kMaxRequestsPerFetch)
      return GetError(target.value(), "stopped after 10 redirects");
    // Whatever an http answer holds, a network attacker could have written it.
    if (SchemeOf(address) == "https" && SchemeOf(target.value()) == "http")
      return GetError(target.value(), "refused redirect from https to http");
    transfer->Drain();
    // Must precede the new address, since the referer is the page that redirected.
    referer = RefererFor(address);
    address = target.value();
  }
}

}  // namespace http
