#include "common/release_space.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/torrent_listing.h"
#include "util/logger.h"
#include "util/quantity_text.h"
#include "util/text_escape.h"

namespace common {
namespace {

bool IsPending(const ListedTorrent& torrent) {
  return std::find(torrent.labels.begin(), torrent.labels.end(), kPendingLabel) !=
         torrent.labels.end();
}

std::string Size(uint64_t bytes) { return util::SizeText(bytes, util::SizeForm::kRounded); }

uint64_t Bytes(const std::optional<double>& figure) {
  return figure && *figure > 0 ? static_cast<uint64_t>(*figure) : 0;
}

util::Error DaemonFailure(const util::Error& failed, const char* method) {
  return failed.Wrap("'" + std::string(method) + "' rpc method failed: ")
      .As(util::ErrorKind::kDaemon);
}

// The folder `path` is in: "/" for a folder at the top, and for "/".
std::string FolderAbove(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash));
}

// How many folders up from a release's folder the free space is looked
// for: far above any real folder's depth, and a bound on the requests a
// daemon naming an endless path can draw.
constexpr int kMaxFoldersUp = 64;

// The free bytes of `folder`. A paused add does not make its folder yet,
// and the daemon cannot measure one that does not exist: it refuses (3.00,
// 4.1.5) or says -1 (4.1.0). The space the folder will take is then that of
// the nearest folder above it that the daemon can measure.
util::Result<uint64_t> FreeSpace(transmission::Client& client, const std::string& folder) {
  int up = 0;
  for (std::string path = folder;; path = FolderAbove(path), ++up) {
    util::Result<nlohmann::json> answer =
        client.Call("free-space", nlohmann::ordered_json{{"path", path}}, {"size-bytes"});
    if (!answer.ok() && answer.error().kind() != util::ErrorKind::kOther)
      return DaemonFailure(answer.error(), "free-space");
    if (answer.ok()) {
      const nlohmann::json& value = answer.value();
      const auto size = value.is_object() ? value.find("size-bytes") : value.end();
      if (size == value.end() || !size->is_number_integer())
        return DaemonFailure(util::Error::Of("the answer carries no size-bytes"), "free-space");
      if (size->is_number_unsigned()) return size->get<uint64_t>();
    }
    // At the top, the daemon's own words where it refused.
    if (path == "/" || up == kMaxFoldersUp)
      return DaemonFailure(
          answer.ok() ? util::Error::Of("no free space known for " + util::Printable(folder))
                      : answer.error(),
          "free-space");
  }
}

// Calls `method` with the torrents of `hashes` as its ids (and `more`).
util::Error CallWithIds(transmission::Client& client, const char* method,
                        const std::vector<std::string>& hashes, nlohmann::ordered_json more = {}) {
  nlohmann::ordered_json arguments = {{"ids", hashes}};
  if (more.is_object()) arguments.update(more);
  return DaemonFailure(client.Call(method, arguments).outcome(), method);
}

// Takes kPendingLabel off the started torrents that carry it: one
// torrent-set for each list of labels they keep, as the legacy labels
// replace a torrent's whole list.
util::Error TakeOffPending(transmission::Client& client,
                           const std::vector<ListedTorrent>& started) {
  std::map<std::vector<std::string>, std::vector<std::string>> by_labels;
  for (const ListedTorrent& torrent : started) {
    if (!IsPending(torrent)) continue;
    std::vector<std::string> kept;
    std::copy_if(torrent.labels.begin(), torrent.labels.end(), std::back_inserter(kept),
                 [](const std::string& label) { return label != kPendingLabel; });
    by_labels[kept].push_back(torrent.hash);
  }
  for (const auto& [labels, hashes] : by_labels)
    if (util::Error failed = CallWithIds(client, "torrent-set", hashes, {{"labels", labels}}))
      return failed;
  return util::Error::Ok();
}

// One torrent-get of what the check reads: of the torrents of `ids`, or,
// without, of every torrent.
util::Result<std::vector<ListedTorrent>> SpaceListing(transmission::Client& client,
                                                      std::span<const std::string> ids = {}) {
  util::Result<std::vector<ListedTorrent>> listing =
      ListTorrents(client, {"labels", "leftUntilDone", "sizeWhenDone", "downloadDir"},
                   ListingForm::kTable, {}, ids);
  if (!listing.ok()) return listing.error().As(util::ErrorKind::kDaemon);
  return listing;
}

}  // namespace

util::Error StartIfRoom(Submission& submission, size_t first, std::string_view release,
                        uint64_t min_free) {
  transmission::Client& client = *submission.client;
  std::vector<std::string> answered;  // each whole hash once
  bool all_held = true;
  for (size_t i = first; i < submission.added.size(); ++i) {
    const AddedTorrent& added = submission.added[i];
    all_held = all_held && added.already_held;
    if (IsHashString(added.hash) &&
        std::find(answered.begin(), answered.end(), added.hash) == answered.end())
      answered.push_back(added.hash);
  }
  // Where the daemon held each one already (a timer's run of a release it
  // seeds), the few answered are asked first whether any is pending; every
  // torrent only once one is new.
  util::Result<std::vector<ListedTorrent>> listing =
      answered.empty() ? std::vector<ListedTorrent>()
                       : (all_held ? SpaceListing(client, answered) : SpaceListing(client));
  if (!listing.ok()) return listing.error();
  std::unordered_map<std::string, const ListedTorrent*> by_hash;
  for (const ListedTorrent& torrent : listing.value()) by_hash.emplace(torrent.hash, &torrent);

  std::vector<ListedTorrent> fresh;  // the new torrents, each once, in add order
  std::unordered_set<std::string> fresh_hashes;
  std::vector<std::string> folders;  // theirs, each once, in that order
  for (size_t i = first; i < submission.added.size(); ++i) {
    const AddedTorrent& added = submission.added[i];
    const auto listed = by_hash.find(added.hash);
    if (listed == by_hash.end() || (added.already_held && !IsPending(*listed->second))) continue;
    if (!fresh_hashes.insert(added.hash).second) continue;
    fresh.push_back(*listed->second);
    if (std::find(folders.begin(), folders.end(), fresh.back().download_dir) == folders.end())
      folders.push_back(fresh.back().download_dir);
  }
  std::vector<std::string> hashes;
  for (const ListedTorrent& torrent : fresh) hashes.push_back(torrent.hash);
  util::Result<std::vector<ListedTorrent>> every =
      all_held && !fresh.empty() ? SpaceListing(client) : std::vector<ListedTorrent>();
  if (!every.ok()) return every.error();
  const std::vector<ListedTorrent>& everything =
      all_held && !fresh.empty() ? every.value() : listing.value();

  for (const std::string& folder : folders) {
    uint64_t needed = 0;
    for (const ListedTorrent& torrent : everything)
      if (torrent.download_dir == folder) needed += Bytes(torrent.left_until_done);
    util::Result<uint64_t> free = FreeSpace(client, folder);
    if (!free.ok()) return free.error();
    if (free.value() >= min_free && needed <= free.value() - min_free) continue;
    if (util::Error removing =
            CallWithIds(client, "torrent-remove", hashes, {{"delete-local-data", false}}))
      return removing;
    return util::Error::Of("not enough space for " + util::Printable(release) + " in " +
                           util::Printable(folder) + ": " + Size(needed) + " to download, " +
                           Size(free.value()) + " free, " + Size(min_free) + " kept free");
  }
  if (!hashes.empty()) {
    if (util::Error starting = CallWithIds(client, "torrent-start", hashes)) return starting;
    if (util::Error labelling = TakeOffPending(client, fresh)) return labelling;
  }
  for (size_t i = first; i < submission.added.size(); ++i) {
    const AddedTorrent& added = submission.added[i];
    const auto listed = by_hash.find(added.hash);
    const bool unknown =
        fresh_hashes.contains(added.hash) && Bytes(listed->second->size_when_done) == 0;
    util::Log(util::Printable(added.name) + " added" +
              (unknown ? " (size unknown until its metadata arrives)" : ""));
  }
  return util::Error::Ok();
}

util::Result<std::string> DaemonDownloadDir(transmission::Client& client) {
  // Its JSON-RPC name is also a torrent's field's, under whose legacy name
  // a JSON-RPC answer then brings it.
  util::Result<nlohmann::json> session =
      client.Call("session-get", nullptr, {"download-dir", "downloadDir"});
  if (!session.ok()) return DaemonFailure(session.error(), "session-get");
  const nlohmann::json& value = session.value();
  for (const char* name : {"download-dir", "downloadDir"})
    if (value.is_object() && value.contains(name) && value[name].is_string())
      return value[name].get<std::string>();
  return DaemonFailure(util::Error::Of("the answer names no download folder"), "session-get");
}

util::Error LogFreeSpace(transmission::Client& client, const std::string& folder,
                         uint64_t min_free) {
  std::string where = folder;
  if (where.empty()) {
    util::Result<std::string> own = DaemonDownloadDir(client);
    if (!own.ok()) return own.error();
    where = own.value();
  }
  util::Result<uint64_t> free = FreeSpace(client, where);
  if (!free.ok()) return free.error();
  util::Log("space in " + util::Printable(where) + ": " + Size(free.value()) + " free, " +
            Size(min_free) + " kept free");
  return util::Error::Ok();
}

}  // namespace common
