#include "readers/release_list.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "http/client_error.h"
#include "util/json_decode.h"
#include "util/text_escape.h"

namespace readers {

namespace {

util::Error ListError(std::string_view address, const std::string& cause) {
  return util::Error::Of(http::ClientErrorText("Get", address, cause));
}

// Counts from one for the reader: index 0 is "release 1".
std::string Ordinal(size_t index) { return "release " + std::to_string(index + 1); }

// Reads the releases of the list one at a time as the list is parsed,
// checking each and keeping only the first of `wanted`'s version, if any,
// and, when asked, the version of each whose "available" is true.
class Releases final : public util::JsonElementReader {
 public:
  enum class Available { kPassOver, kKeep };

  explicit Releases(std::optional<std::string_view> wanted,
                    Available available = Available::kPassOver)
      : wanted_(wanted), keep_available_(available == Available::kKeep) {}

  void Begin() override {
    count_ = 0;
    fault_.reset();
    match_.reset();
    available_.clear();
  }
  void Element(nlohmann::json& entry) override {
    const size_t index = count_++;
    if (fault_) return;
    const auto version = entry.is_object() ? entry.find("version") : entry.end();
    if (!entry.is_object())
      fault_ = Ordinal(index) + " of the release list is not an object";
    else if (version == entry.end() || !version->is_string())
      fault_ = Ordinal(index) + " of the release list has no \"version\" string";
    else if (!match_ && wanted_ && version->get_ref<const std::string&>() == *wanted_)
      match_ = std::move(entry);
    if (fault_ || !keep_available_) return;
    const auto available = entry.find("available");
    if (available != entry.end() && available->is_boolean() && available->get<bool>())
      available_.push_back(version->get<std::string>());
  }

  // The first release that is no release as the list describes them.
  const std::optional<std::string>& fault() const { return fault_; }
  const std::optional<nlohmann::json>& match() const { return match_; }
  std::vector<std::string>& available() { return available_; }

 private:
  const std::optional<std::string_view> wanted_;
  const bool keep_available_;
  size_t count_ = 0;
  std::optional<std::string> fault_;
  std::optional<nlohmann::json> match_;
  std::vector<std::string> available_;
};

// The list read and its shape checked: an object whose "releases" is an
// array of objects, each with a "version" string. Of the list only its
// "latest_version" is kept, and of the releases what `releases` keeps.
util::Error ReadList(std::string_view body, std::string_view address, Releases& releases,
                     nlohmann::json& list) {
  util::JsonBuilder builder({"latest_version", "releases/*/version", "releases/*/torrent_url",
                             "releases/*/magnet_uri", "releases/*/available"},
                            &releases);
  if (std::optional<util::JsonError> failed = util::ReadJson(body, builder))
    return ListError(address,
                     failed->ended_early ? "unexpected end of JSON input" : failed->message);
  list = std::move(builder.value());
  if (!list.is_object())
    return ListError(address, std::string("cannot decode a JSON ") + list.type_name() +
                                  " as the release list, which is an object");
  const auto kept = list.find("releases");
  if (kept == list.end() || !kept->is_array())
    return ListError(address, "the release list has no \"releases\" array");
  if (releases.fault()) return ListError(address, *releases.fault());
  return util::Error::Ok();
}

// The member `key` of `entry` when it is a string; none when it is null or
// missing; an error when it is of another type.
util::Result<std::optional<std::string>> StringOrNull(const nlohmann::json& entry,
                                                      std::string_view key,
                                                      std::string_view address,
                                                      std::string_view release) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string())
    return ListError(address, "\"" + std::string(key) + "\" of release " +
                                  util::Printable(release) +
                                  " of the release list is neither a string nor null");
  return std::optional<std::string>(found->get<std::string>());
}

// A path on the list's own server: one "/" first, so that it cannot name
// another host ("//host/...") nor lie beside the origin.
bool IsServerPath(std::string_view path) {
  // "/a" passes; an empty path, "/" alone, "a/b" and "//host/a" do not. The size test comes first
  // so that both characters exist when they are read.
  return path.size() > 1 && path[0] == '/' && path[1] != '/';
}

}  // namespace

util::Result<std::optional<std::string>> LatestVersion(std::string_view body,
                                                       std::string_view address) {
  Releases releases(std::nullopt);
  nlohmann::json list;
  if (util::Error failed = ReadList(body, address, releases, list)) return failed;
  const auto latest = list.find("latest_version");
  if (latest == list.end() || latest->is_null()) return std::optional<std::string>();
  if (!latest->is_string())
    return ListError(address,
                     "\"latest_version\" of the release list is neither a string nor null");
  return std::optional<std::string>(latest->get<std::string>());
}

util::Result<std::vector<std::string>> AvailableVersions(std::string_view body,
                                                         std::string_view address) {
  Releases releases(std::nullopt, Releases::Available::kKeep);
  nlohmann::json list;
  if (util::Error failed = ReadList(body, address, releases, list)) return failed;
  return std::move(releases.available());
}

util::Result<std::string> TorrentOfRelease(std::string_view body, std::string_view address,
                                           std::string_view release, std::string_view origin) {
  Releases releases(release);
  nlohmann::json list;
  if (util::Error failed = ReadList(body, address, releases, list)) return failed;
  if (const std::optional<nlohmann::json>& match = releases.match()) {
    const nlohmann::json& entry = *match;
    util::Result<std::optional<std::string>> torrent =
        StringOrNull(entry, "torrent_url", address, release);
    if (!torrent.ok()) return torrent.error();
    if (torrent.value()) {
      if (!IsServerPath(*torrent.value()))
        return ListError(address,
                         "the \"torrent_url\" of release " + util::Printable(release) +
                             " is no path on the server: " + util::Printable(*torrent.value()));
      return std::string(origin) + *torrent.value();
    }
    util::Result<std::optional<std::string>> magnet =
        StringOrNull(entry, "magnet_uri", address, release);
    if (!magnet.ok()) return magnet.error();
    if (magnet.value() && magnet.value()->starts_with("magnet:?") &&
        magnet.value()->find("xt=urn:btih:") != std::string::npos)
      return std::move(*magnet.value());
    return ListError(address, "release " + util::Printable(release) +
                                  " of the release list has no torrent: its \"torrent_url\" is "
                                  "null and it has no \"magnet_uri\" with an info hash");
  }
  return ListError(address, "the release list names no release " + util::Printable(release));
}

}  // namespace readers
