#include "readers/release_feed.h"

#include <string>
#include <utility>

#include "http/client_error.h"
#include "util/json_decode.h"

namespace readers {

namespace {

// The feed read as `builder` keeps it, as an object (null counts as an
// empty one), or why it is none.
util::Error ReadFeed(std::string_view body, std::string_view address, util::JsonBuilder& builder) {
  if (std::optional<util::JsonError> failed = util::ReadJson(body, builder)) {
    // A bound names the address it was passed at; the decoder's own
    // messages stay as they are.
    if (failed->too_deep)
      return util::Error::Of(http::ClientErrorText("Get", address, failed->message));
    return util::Error::Of(failed->ended_early ? "unexpected end of JSON input" : failed->message);
  }
  nlohmann::json& feed = builder.value();
  if (feed.is_null()) feed = nlohmann::json::object();
  if (!feed.is_object())
    return util::Error::Of(std::string("cannot decode a JSON ") + feed.type_name() +
                           " as the release feed, which is an object");
  return util::Error::Ok();
}

// Reads the assets one at a time as the feed is parsed, keeping the first
// `keep` addresses up to the first that is no text (that one ends the run at
// its turn, and none after it is sent), and counting the texts.
class Assets final : public util::JsonElementReader {
 public:
  explicit Assets(size_t keep) : keep_(keep) {}

  void Begin() override {
    count_ = 0;
    fault_.reset();
    urls_ = {};
    ended_ = false;
  }
  void Element(nlohmann::json& asset) override {
    ++count_;
    if (fault_) return;
    if (!asset.is_object()) {
      fault_ = "asset " + std::to_string(count_) + " of the release feed is not an object";
      return;
    }
    if (ended_) return;
    const auto url = asset.find("browser_download_url");
    const bool text = url != asset.end() && url->is_string();
    ended_ = !text;
    if (text) ++urls_.texts;
    if (urls_.kept.size() == keep_) return;
    // Moved, never copied: a copy recurses once per level of the value.
    urls_.kept.push_back(url == asset.end() ? std::nullopt
                                            : std::optional<nlohmann::json>(std::move(*url)));
  }

  // The first asset that is no object.
  const std::optional<std::string>& fault() const { return fault_; }
  AssetUrls& urls() { return urls_; }

 private:
  const size_t keep_;
  size_t count_ = 0;
  std::optional<std::string> fault_;
  AssetUrls urls_;
  bool ended_ = false;  // an asset with no text was read
};

}  // namespace

util::Result<AssetUrls> DownloadUrls(std::string_view body, std::string_view address, size_t keep) {
  Assets assets(keep);
  util::JsonBuilder builder({"assets/*/browser_download_url"}, &assets);
  if (util::Error failed = ReadFeed(body, address, builder)) return failed;
  const auto kept = builder.value().find("assets");
  if (kept == builder.value().end() || !kept->is_array())
    return util::Error::Of("the release feed has no \"assets\" array");
  if (assets.fault()) return util::Error::Of(*assets.fault());
  return std::move(assets.urls());
}

util::Result<std::optional<std::string>> ReleaseTag(std::string_view body,
                                                    std::string_view address) {
  util::JsonBuilder builder({"tag_name"});
  if (util::Error failed = ReadFeed(body, address, builder)) return failed;
  const auto tag = builder.value().find("tag_name");
  if (tag == builder.value().end() || !tag->is_string()) return std::optional<std::string>();
  return std::optional<std::string>(tag->get<std::string>());
}

util::Result<std::string> AddressOf(const std::optional<nlohmann::json>& url, size_t position) {
  if (!url || !url->is_string())
    return util::Error::Of("asset " + std::to_string(position) +
                           " of the release feed has no \"browser_download_url\" string");
  return url->get<std::string>();
}

}  // namespace readers
