#include "readers/release_list.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "http/client_error.h"
#include "util/json_decode.h"
#include "util/text_escape.h"

namespace readers {

namespace {

util::Error ListError(std::string_view address, const std::string& cause) {
  return util::Error::Of(http::ClientErrorText("Get", address, cause));
}

std::string Ordinal(size_t index) { return "release " + std::to_string(index + 1); }

// The list decoded and its shape checked: an object whose "releases" is an
// array of objects, each with a "version" string.
util::Error DecodeList(std::string_view body, std::string_view address, nlohmann::json& list) {
  if (std::optional<util::JsonError> failed = util::DecodeJson(body, list))
    return ListError(address,
                     failed->ended_early ? "unexpected end of JSON input" : failed->message);
  if (!list.is_object())
    return ListError(address, std::string("cannot decode a JSON ") + list.type_name() +
                                  " as the release list, which is an object");
  const auto releases = list.find("releases");
  if (releases == list.end() || !releases->is_array())
    return ListError(address, "the release list has no \"releases\" array");
  for (size_t i = 0; i < releases->size(); ++i) {
    const nlohmann::json& entry = (*releases)[i];
    if (!entry.is_object())
      return ListError(address, Ordinal(i) + " of the release list is not an object");
    const auto version = entry.find("version");
    if (version == entry.end() || !version->is_string())
      return ListError(address, Ordinal(i) + " of the release list has no \"version\" string");
  }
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
  return path.size() > 1 && path[0] == '/' && path[1] != '/';
}

}  // namespace

util::Result<std::optional<std::string>> LatestVersion(std::string_view body,
                                                       std::string_view address) {
  nlohmann::json list;
  if (util::Error failed = DecodeList(body, address, list)) return failed;
  const auto latest = list.find("latest_version");
  if (latest == list.end() || latest->is_null()) return std::optional<std::string>();
  if (!latest->is_string())
    return ListError(address,
                     "\"latest_version\" of the release list is neither a string nor null");
  return std::optional<std::string>(latest->get<std::string>());
}

util::Result<std::vector<std::string>> AvailableVersions(std::string_view body,
                                                         std::string_view address) {
  nlohmann::json list;
  if (util::Error failed = DecodeList(body, address, list)) return failed;
  std::vector<std::string> versions;
  for (const nlohmann::json& entry : list["releases"]) {
    const auto available = entry.find("available");
    if (available != entry.end() && available->is_boolean() && available->get<bool>())
      versions.push_back(entry["version"].get<std::string>());
  }
  return versions;
}

util::Result<std::string> TorrentOfRelease(std::string_view body, std::string_view address,
                                           std::string_view release, std::string_view origin) {
  nlohmann::json list;
  if (util::Error failed = DecodeList(body, address, list)) return failed;
  for (const nlohmann::json& entry : list["releases"]) {
    if (entry["version"].get<std::string>() != release) continue;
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
