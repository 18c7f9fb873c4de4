#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace readers {

// The feed's assets as they are sent: each one's "browser_download_url",
// in order, up to the first that is no text (that one ends the run at its
// turn, and nothing after it is sent).
struct AssetUrls {
  // The first `keep` of them: of whatever type, an object or array as an
  // empty one of its kind; nullopt where an asset has none.
  std::vector<std::optional<nlohmann::json>> kept;
  // How many texts come before the first that is none (or the end): those
  // past `keep` are counted, not kept, so no feed costs more than `keep`.
  size_t texts = 0;
};

// The feed's AssetUrls; nothing else of the feed is kept. The feed must be
// an object (null counts as an empty one) with an "assets" array of
// objects. A feed nested past the JSON nesting limit is refused with an
// error that names `address`, the feed's.
util::Result<AssetUrls> DownloadUrls(std::string_view body, std::string_view address, size_t keep);

// The feed's "tag_name", the release it is of; none when the feed names none
// (or names it as no string). The feed's errors are DownloadUrls's.
util::Result<std::optional<std::string>> ReleaseTag(std::string_view body,
                                                    std::string_view address);

// The address to send for one asset, or the error that ends the run at its
// turn (`position` counts from 1).
util::Result<std::string> AddressOf(const std::optional<nlohmann::json>& url, size_t position);

}  // namespace readers
