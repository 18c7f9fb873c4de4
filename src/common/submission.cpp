/*
 * Turns torrent addresses into torrent-add calls, or into log lines and kept lists when nothing is
 * to be sent. The batch functions all funnel through SubmitTorrents into SubmitTorrent, which
 * appends to the lists of the shared Submission. LabelAdded runs after the adds: given the size
 * `added` had before them, it labels the new entries whose add did not carry the labels. Errors
 * are returned at once, and entries already appended stay.
 */
#include "common/submission.h"

#include <nlohmann/json.hpp>

#include "common/address_template.h"
#include "common/torrent_address.h"
#include "common/torrent_listing.h"
#include "http/redaction.h"
#include "transmission/torrent_add.h"
#include "util/logger.h"
#include "util/text_escape.h"

namespace common {
namespace {

// The torrent the daemon reports in its answer, with the name it gives.
util::Result<AddedTorrent> Reported(const transmission::TorrentAddAnswer& answer) {
  // `added` wins if both are present, and `already_held` below follows the same choice.
  const auto& torrent = answer.added ? answer.added : answer.duplicate;
  if (!torrent)
    return util::Error::Of(
        "RPC call went fine but neither 'torrent-added' nor 'torrent-duplicate' result payload "
        "were found");
  // A payload that is not an object gets the end iterator and so fails as nameless, which also
  // means the hashString lookup further down only ever runs on an object.
  const auto name = torrent->is_object() ? torrent->find("name") : torrent->end();
  if (name == torrent->end() || !name->is_string())
    return util::Error::Of("the daemon's answer for the added torrent carries no name");
  AddedTorrent reported{
      .hash = "", .name = name->get<std::string>(), .already_held = !answer.added};
  // A missing hash is no error: the torrent was taken all the same, and its entry keeps an empty
  // hash.
  if (const auto hash = torrent->find("hashString"); hash != torrent->end() && hash->is_string())
    reported.hash = hash->get<std::string>();
  return reported;
}

}  // namespace

util::Error SubmitTorrent(Submission& submission, const std::string& address) {
  if (!IsRemoteTorrentAddress(address))
    return util::Error::Of("refused torrent address " +
                           util::QuoteValue(http::RedactPassword(address)) +
                           ": not an absolute http or https address nor a magnet link");
  // Both modes that send nothing return before `client` is dereferenced, so it may be null in
  // them.
  if (submission.mode == SubmitMode::kDryRun) {
    util::Log("would add " + util::Printable(http::RedactPassword(address)));
    // Kept whole, password included; only the log line is redacted.
    submission.shown.push_back(address);
    return util::Error::Ok();
  }
  if (submission.mode == SubmitMode::kCollect) {
    submission.collected.push_back(address);
    return util::Error::Ok();
  }
  // Known before the request is made: the dialect is fixed by the daemon's
  // first answer, and the first request of a run goes out before it.
  const bool labelled = !submission.labels.empty() && submission.client->AddCarriesLabels();
  util::Result<transmission::TorrentAddAnswer> answer = transmission::TorrentAdd(
      *submission.client, address,
      {.download_dir = submission.download_dir,
       .paused = submission.paused,
       .labels = labelled ? submission.labels : std::vector<std::string>()});
  if (!answer.ok()) return answer.error();
  util::Result<AddedTorrent> torrent = Reported(answer.value());
  if (!torrent.ok()) return torrent.error();
  // The value used for the request, not asked afresh: the first answer may have changed what
  // AddCarriesLabels says, and LabelAdded would then skip a torrent that was sent without labels.
  torrent.value().labelled = labelled;
  if (!submission.paused) util::Log(util::Printable(torrent.value().name) + " added");
  submission.added.push_back(std::move(torrent.value()));
  return util::Error::Ok();
}

util::Error LabelAdded(Submission& submission, size_t first) {
  if (submission.mode != SubmitMode::kAdd || submission.labels.empty()) return util::Error::Ok();
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  // With `first` equal to the size of `added` the loop does not run, and nothing is sent.
  for (size_t i = first; i < submission.added.size(); ++i) {
    const AddedTorrent& torrent = submission.added[i];
    if (!torrent.already_held && !torrent.labelled && IsHashString(torrent.hash))
      ids.push_back(torrent.hash);
  }
  if (ids.empty()) return util::Error::Ok();
  const nlohmann::ordered_json arguments = {{"ids", ids}, {"labels", submission.labels}};
  return submission.client->Call("torrent-set", arguments)
      .outcome()
      .Wrap("'torrent-set' rpc method failed: ")
      .As(util::ErrorKind::kDaemon);
}

util::Error SubmitTorrents(Submission& submission, const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    // An Error tests true when it holds a failure.
    if (util::Error failed = SubmitTorrent(submission, address)) return failed;
  }
  return util::Error::Ok();
}

util::Error SubmitFound(Submission& submission, const std::vector<std::string>& addresses,
                        std::string_view release, std::string_view where) {
  return SubmitFound(submission, addresses, addresses.size(), release, where);
}

util::Error SubmitFound(Submission& submission, const std::vector<std::string>& addresses,
                        size_t found, std::string_view release, std::string_view where) {
  const std::string of_release =
      release.empty() ? std::string() : " for release " + util::Printable(release);
  const std::string at = " at " + util::Printable(http::RedactPassword(where));
  if (found == 0) return util::Error::Of("no torrent found" + of_release + at);
  // `found` is tested, not addresses.size(), since the list may have been cut short: 1024 found
  // pass, 1025 are refused.
  if (found > kMaxTorrentsOfRelease)
    return util::Error::Of("too many torrents" + of_release + at + ": " + std::to_string(found) +
                           ", more than " + std::to_string(kMaxTorrentsOfRelease));
  return SubmitTorrents(submission, addresses);
}

util::Error SubmitTemplates(Submission& submission, std::span<const char* const> formats,
                            std::initializer_list<std::string_view> args) {
  // Every template is filled before the first address is submitted. No formats means no addresses,
  // which succeeds here, unlike in SubmitFound.
  std::vector<std::string> addresses;
  for (const char* format : formats) addresses.push_back(FillTemplate(format, args));
  return SubmitTorrents(submission, addresses);
}

}  // namespace common
