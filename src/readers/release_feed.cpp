#include "readers/release_feed.h"

#include <string>
#include <utility>

#include "http/client_error.h"
#include "util/json_decode.h"

namespace readers {

namespace {

// The feed as an object (null counts as an empty one), or why it is none.
util::Error DecodeFeed(std::string_view body, std::string_view address, nlohmann::json& feed) {
  if (std::optional<util::JsonError> failed = util::DecodeJson(body, feed)) {
    // A bound names the address it was passed at; the decoder's own
    // messages stay as they are.
    if (failed->too_deep)
      return util::Error::Of(http::ClientErrorText("Get", address, failed->message));
    return util::Error::Of(failed->ended_early ? "unexpected end of JSON input" : failed->message);
  }
  if (feed.is_null()) feed = nlohmann::json::object();
  if (!feed.is_object())
    return util::Error::Of(std::string("cannot decode a JSON ") + feed.type_name() +
                           " as the release feed, which is an object");
  return util::Error::Ok();
}

}  // namespace

util::Result<std::vector<std::optional<nlohmann::json>>> DownloadUrls(std::string_view body,
                                                                      std::string_view address) {
  nlohmann::json feed;
  if (util::Error failed = DecodeFeed(body, address, feed)) return failed;
  const auto assets = feed.find("assets");
  if (assets == feed.end() || !assets->is_array())
    return util::Error::Of("the release feed has no \"assets\" array");
  std::vector<std::optional<nlohmann::json>> urls;
  // Each address is moved out of the feed, never copied: a copy recurses
  // once per level of the value.
  for (nlohmann::json& asset : *assets) {
    if (!asset.is_object())
      return util::Error::Of("asset " + std::to_string(urls.size() + 1) +
                             " of the release feed is not an object");
    const auto url = asset.find("browser_download_url");
    urls.push_back(url == asset.end() ? std::nullopt
                                      : std::optional<nlohmann::json>(std::move(*url)));
  }
  return urls;
}

util::Result<std::optional<std::string>> ReleaseTag(std::string_view body,
                                                    std::string_view address) {
  nlohmann::json feed;
  if (util::Error failed = DecodeFeed(body, address, feed)) return failed;
  const auto tag = feed.find("tag_name");
  if (tag == feed.end() || !tag->is_string()) return std::optional<std::string>();
  return std::optional<std::string>(tag->get<std::string>());
}

util::Result<std::string> AddressOf(const std::optional<nlohmann::json>& url, size_t position) {
  if (!url || !url->is_string())
    return util::Error::Of("asset " + std::to_string(position) +
                           " of the release feed has no \"browser_download_url\" string");
  return url->get<std::string>();
}

}  // namespace readers
