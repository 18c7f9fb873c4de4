#include "command/root.h"

#include <array>
#include <memory>

#include "command/add_cmd.h"
#include "command/distro_table.h"
#include "command/list_cmd.h"
#include "command/remove_cmd.h"

namespace command {
namespace {

constexpr size_t kDistroPosition = 3;
constexpr size_t kReleasePosition = 5;
constexpr const char* kEveryRelease = "*";

// The release for a vector that got past the flag parser, or the error for
// one too short to hold it.
util::Result<std::string> DecideRelease(const std::vector<std::string>& argv,
                                        const std::string& subcommand) {
  if (argv.size() > kReleasePosition) return argv[kReleasePosition];
  if (argv.size() == kDistroPosition + 1 && subcommand == "remove")
    return std::string(kEveryRelease);
  if (argv.size() <= kDistroPosition) return util::Error::Of("see -h for usage options");
  return util::Error::Of("please enter a release version");
}

}  // namespace

util::Error Root(const std::vector<std::string>& argv, ExitFunction flag_exit) {
  if (argv.size() < 2) return util::Error::Of("you must pass a sub-command");

  std::array<std::unique_ptr<Runner>, 3> runners = {NewAddCmd(flag_exit), NewRemoveCmd(flag_exit),
                                                    NewListCmd(flag_exit)};
  const std::string& word = argv[1];
  Runner* chosen = nullptr;
  for (auto& runner : runners) {
    if (runner->Name() == word) {
      chosen = runner.get();
      break;
    }
  }
  if (chosen == nullptr) return util::Error::Of("unknown subcommand: " + word);
  if (word == "list") return chosen->Run(nullptr);
  if (argv.size() == 2) return util::Error::Of("see -h for usage options");

  (void)chosen->Init(std::vector<std::string>(argv.begin() + 2, argv.end()));

  util::Result<std::string> release = DecideRelease(argv, word);
  if (!release.ok()) return release.error();
  std::optional<Distro> distro = MakeDistro(argv[kDistroPosition], release.value());
  if (!distro) return util::Error::Of("unknown distro: " + argv[kDistroPosition]);

  // The sub-command checks its flags against the positions only here: after
  // every error of the positional reading (missing words, unknown distro),
  // which so keep their order and texts, and before Run reads any setting or
  // sends anything.
  CommandWords positions{.distro = argv[kDistroPosition], .release = std::nullopt};
  if (argv.size() > kReleasePosition) positions.release = argv[kReleasePosition];
  if (util::Error refused = chosen->CheckWords(positions)) return refused;
  return chosen->Run(&*distro);
}

}  // namespace command
