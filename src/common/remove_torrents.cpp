#include "common/remove_torrents.h"

#include <cstdint>
#include <vector>

#include "common/release_match.h"
#include "util/logger.h"

namespace common {
namespace {

struct Torrent {
  int64_t id;
  std::string name;
};

// The daemon's torrents that match, in its order; entries without an id or a
// name are passed over. Torrents that share a name are all kept.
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
    const auto id = entry.find("id");
    const auto name = entry.find("name");
    if (id == entry.end() || !id->is_number_integer()) continue;
    if (name == entry.end() || !name->is_string()) continue;
    const std::string& text = name->get_ref<const std::string&>();
    if (NameMatchesRelease(text, name_substr, relver)) matches.push_back({id->get<int64_t>(), text});
  }
  return matches;
}

}  // namespace

util::Error RemoveTorrents(const std::string& name_substr, const std::string& relver,
                           transmission::Client& client) {
  nlohmann::json listed;
  const nlohmann::ordered_json get_arguments = {{"fields", {"id", "name"}}};
  if (util::Error failed = client.Call("torrent-get", get_arguments, &listed))
    return failed.Wrap("'torrent-get' rpc method failed: ");

  util::Result<std::vector<Torrent>> matched = Matching(listed, name_substr, relver);
  if (!matched.ok()) return matched.error().Wrap("'torrent-get' rpc method failed: ");
  const std::vector<Torrent>& matches = matched.value();
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const Torrent& torrent : matches) ids.push_back(torrent.id);
  const nlohmann::ordered_json remove_arguments = {{"ids", ids}, {"delete-local-data", true}};
  if (util::Error failed = client.Call("torrent-remove", remove_arguments, nullptr))
    return failed.Wrap("'torrent-remove' rpc method failed: ");

  for (const Torrent& torrent : matches) util::Log(torrent.name + " removed\n");
  return util::Error::Ok();
}

}  // namespace common
