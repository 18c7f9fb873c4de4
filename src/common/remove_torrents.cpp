#include "common/remove_torrents.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "common/release_match.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace common {
namespace {

// A torrent's info hash as the daemon writes it: the 20 bytes of a SHA-1
// digest in hex.
constexpr size_t kHashStringLength = 40;

struct Torrent {
  std::string hash;
  std::string name;
};

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only a whole info hash names exactly one torrent in torrent-remove; any
// other text there may select others ("recently-active" does), so an entry
// carrying one is not removed.
bool IsHashString(std::string_view text) {
  if (text.size() != kHashStringLength) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

// The daemon's torrents that match, in its order; entries without a name or
// a usable hash are passed over. Torrents that share a name are all kept.
util::Result<std::vector<Torrent>> Matching(const nlohmann::json& arguments,
                                            const std::string& name_substr,
                                            const std::string& relver) {
  std::vector<Torrent> matches;
  if (!arguments.is_object()) return matches;
  const auto torrents = arguments.find("torrents");
  if (torrents == arguments.end() || torrents->is_null()) return matches;
  if (!torrents->is_array())
    return util::Error::Of(std::string("can't unmarshall request answer body: \"torrents\" is ") +
                           torrents->type_name() + ", not an array");
  for (const nlohmann::json& entry : *torrents) {
    if (!entry.is_object()) continue;
    const auto hash = entry.find("hashString");
    const auto name = entry.find("name");
    if (hash == entry.end() || !hash->is_string() ||
        !IsHashString(hash->get_ref<const std::string&>()))
      continue;
    if (name == entry.end() || !name->is_string()) continue;
    const std::string& text = name->get_ref<const std::string&>();
    if (NameMatchesRelease(text, name_substr, relver))
      matches.push_back({hash->get<std::string>(), text});
  }
  return matches;
}

}  // namespace

util::Error RemoveTorrents(const std::string& name_substr, const std::string& relver,
                           transmission::Client& client) {
  nlohmann::json listed;
  // The ids are listed as ever but not used: a daemon that restarts between
  // the two requests may give the same id to another torrent, while a hash
  // names one torrent for good.
  const nlohmann::ordered_json get_arguments = {{"fields", {"id", "name", "hashString"}}};
  if (util::Error failed = client.Call("torrent-get", get_arguments, &listed))
    return failed.Wrap("'torrent-get' rpc method failed: ");

  util::Result<std::vector<Torrent>> matched = Matching(listed, name_substr, relver);
  if (!matched.ok()) return matched.error().Wrap("'torrent-get' rpc method failed: ");
  const std::vector<Torrent>& matches = matched.value();
  // An empty id list is never sent: daemons have read it differently, and the
  // worst reading is every torrent.
  if (matches.empty()) return util::Error::Ok();

  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const Torrent& torrent : matches) ids.push_back(torrent.hash);
  const nlohmann::ordered_json remove_arguments = {{"ids", ids}, {"delete-local-data", true}};
  if (util::Error failed = client.Call("torrent-remove", remove_arguments, nullptr))
    return failed.Wrap("'torrent-remove' rpc method failed: ");

  for (const Torrent& torrent : matches) util::Log(util::Printable(torrent.name) + " removed");
  return util::Error::Ok();
}

}  // namespace common
