/*
 * Renders finished checks as aligned text or as JSON, one row for each in the order given. Both
 * forms take the good count and the result from the check's own methods, so they agree on a row.
 */
#include "command/check/check_report.h"

#include <nlohmann/json.hpp>

#include "util/text_table.h"

namespace command {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string CheckTable(const std::vector<DistroCheck>& checks) {
  using Align = util::TextTable::Align;
  util::TextTable table({Align::kLeft, Align::kLeft, Align::kRight, Align::kLeft});
  table.AddRow({"DISTRO", "LATEST", "TORRENTS", "RESULT"});
  // The torrents column hangs on latest, not on the count: a release found with no torrents shows
  // "0/0", and four good of five "4/5".
  for (const DistroCheck& check : checks)
    table.AddRow({std::string(check.distro->word), check.latest.value_or("-"),
                  check.latest
                      ? std::to_string(check.good()) + "/" + std::to_string(check.torrents.size())
                      : "-",
                  check.Result()});
  return table.Text();
}

std::string CheckJson(const std::vector<DistroCheck>& checks) {
  Json distributions = Json::array();
  for (const DistroCheck& check : checks) {
    // Made an array at once, so that a check without torrents prints [] and not null.
    Json torrents = Json::array();
    for (const CheckedTorrent& torrent : check.torrents)
      torrents.push_back({{"address", torrent.address}, {"result", torrent.error.value_or("ok")}});
    distributions.push_back({{"distro", std::string(check.distro->word)},
                             {"latest", check.latest ? Json(*check.latest) : Json(nullptr)},
                             {"good", check.good()},
                             {"found", check.torrents.size()},
                             {"result", check.Result()},
                             {"torrents", std::move(torrents)}});
  }
  const Json document = {{"distributions", std::move(distributions)}};
  // Indents by two spaces and keeps non-ASCII text as it is; bytes that are not UTF-8 are
  // replaced, where the default handler would throw.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace command
