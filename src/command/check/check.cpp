/*
 * Runs the check from its command line to its exit status: the words become a request, each
 * distribution in it is checked in turn and logged as it ends, and the report is written after the
 * last. One that fails does not stop the others; its name joins the error returned at the end.
 */
#include "command/check/check.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "command/check/check_report.h"
#include "command/check/distro_check.h"
#include "distros/catalog.h"
#include "util/logger.h"
#include "util/standard_streams.h"

namespace command {
namespace {

struct CheckRequest {
  std::vector<const distros::Distro*> distros;  // in the order of list
  bool json = false;
};

ReadOrEnd<CheckRequest> ReadCheckRequest(const std::vector<std::string>& words) {
  FlagSet flags("check");
  // Without -distro this starting value stands and goes through the same lookup as a name given.
  std::string names(distros::kEveryDistro);
  CheckRequest request;
  flags.String("distro", &names,
               "Distros to check: a name, names joined by commas, or all (default: all)");
  flags.Bool("json", &request.json, "Print the report as JSON");
  if (std::optional<FlagEnd> end = flags.ParseAllOrEnd(words)) return Ending(std::move(*end));
  util::Result<std::vector<const distros::Distro*>> named = distros::LookUpDistros(names);
  if (!named.ok()) return Ending(named.error());
  request.distros = std::move(named.value());
  // The order typed is dropped: "-distro tails,rocky" checks and reports rocky first.
  std::sort(request.distros.begin(), request.distros.end(),
            [](const distros::Distro* a, const distros::Distro* b) { return a->word < b->word; });
  return request;
}

// "rocky: latest release is 9.5, 4 of 4 torrents good: ok", or for a row
// without a release "tails: ended from 7.4: ...".
std::string ProgressLine(const DistroCheck& check) {
  std::string line = std::string(check.distro->word) + ": ";
  // A failed lookup leaves latest empty as well, so such a line is the word and the error alone.
  if (check.latest)
    line += "latest release is " + *check.latest + ", " + std::to_string(check.good()) + " of " +
            std::to_string(check.torrents.size()) + " torrents good: ";
  return line + check.Result();
}

}  // namespace

Ending RunCheck(const std::vector<std::string>& argv) {
  // argv must hold at least two words, the program and the subcommand; the flags start at the
  // third.
  ReadOrEnd<CheckRequest> read =
      ReadCheckRequest(std::vector<std::string>(argv.begin() + 2, argv.end()));
  if (Ending* end = std::get_if<Ending>(&read)) return std::move(*end);
  const CheckRequest& request = std::get<CheckRequest>(read);
  std::vector<DistroCheck> checks;
  std::string failed;
  for (const distros::Distro* distro : request.distros) {
    checks.push_back(CheckDistro(*distro));
    util::Log(ProgressLine(checks.back()));
    if (!checks.back().Passed()) failed += (failed.empty() ? "" : ", ") + std::string(distro->word);
  }
  // The report goes out before any failure is returned, so a failed check still shows its rows. If
  // writing fails, that error is the one returned.
  if (util::Error written =
          util::WriteStandardOutput(request.json ? CheckJson(checks) : CheckTable(checks)))
    return written;
  if (!failed.empty()) return util::Error::Of("check failed for " + failed);
  return Ending::Done();
}

}  // namespace command
