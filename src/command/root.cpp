#include "command/root.h"

#include <string>

#include "command/command_words.h"
#include "command/subcommands.h"
#include "distros/distro_table.h"
#include "util/text_escape.h"

namespace command {
namespace {

// The positional contract of add and remove:
//
//   isoferry add    -distro NAME -relver VERSION
//   isoferry remove -distro NAME [-relver VERSION]
//   position 0      1       2    3       4       5
//
// The flag parser reads the words from position 2 on, but the distribution
// is the word at position 3 and the release the word at position 5. For
// remove, no release is every release ("*"); its row's check refuses to act
// when the flags read other words than the positions, or an empty release.
constexpr size_t kDistroPosition = 3;
constexpr size_t kReleasePosition = 5;
constexpr const char* kEveryRelease = "*";  // refused as a word (command_words.h)

// For a vector that ends before the words the contract needs.
util::Error SeeUsage() { return util::Error::Of("see -h for usage options"); }

// Parses -distro and -relver, ending the process on a flag error or after
// help, and gives what the parser read.
CommandWords ReadFlags(const Subcommand& subcommand, const std::vector<std::string>& argv,
                       ExitFunction flag_exit) {
  FlagSet flags(std::string(subcommand.name), flag_exit);
  std::string distro;
  std::string relver;
  flags.String("distro", &distro, subcommand.distro_help);
  flags.String("relver", &relver, subcommand.relver_help);
  flags.ParseOrExit(std::vector<std::string>(argv.begin() + 2, argv.end()));
  CommandWords words;
  if (flags.WasSet("distro")) words.distro = distro;
  if (flags.WasSet("relver")) words.release = relver;
  return words;
}

// The release for a vector that got past the flag parser, or the error for
// one too short to hold it.
util::Result<std::string> DecideRelease(const std::vector<std::string>& argv,
                                        const Subcommand& subcommand) {
  if (argv.size() > kReleasePosition) return argv[kReleasePosition];
  if (argv.size() == kDistroPosition + 1 &&
      subcommand.reading == Reading::kDistroAndOptionalRelease)
    return std::string(kEveryRelease);
  if (argv.size() <= kDistroPosition) return SeeUsage();
  return util::Error::Of("please enter a release version");
}

CommandWords PositionWords(const std::vector<std::string>& argv) {
  CommandWords words{.distro = argv[kDistroPosition], .release = std::nullopt};
  if (argv.size() > kReleasePosition) words.release = argv[kReleasePosition];
  return words;
}

}  // namespace

util::Error Root(const std::vector<std::string>& argv, ExitFunction flag_exit) {
  if (argv.size() < 2) return util::Error::Of("you must pass a sub-command");
  const Subcommand* subcommand = FindSubcommand(argv[1]);
  if (subcommand == nullptr)
    return util::Error::Of("unknown subcommand: " + util::Printable(argv[1]));
  if (subcommand->reading == Reading::kNothing) return subcommand->run(Chosen{});
  // Sub-commands that read their words with the flag parser alone get them
  // all: the positional contract below is add's and remove's.
  if (subcommand->reading == Reading::kFlagsAlone)
    return subcommand->run(Chosen{.distro = nullptr,
                                  .record = {},
                                  .words = std::vector<std::string>(argv.begin() + 2, argv.end()),
                                  .flag_exit = flag_exit});

  if (argv.size() == 2) return SeeUsage();
  const CommandWords flags = ReadFlags(*subcommand, argv, flag_exit);
  util::Result<std::string> release = DecideRelease(argv, *subcommand);
  if (!release.ok()) return release.error();
  const distros::Distro* distro = distros::FindDistro(argv[kDistroPosition]);
  if (distro == nullptr)
    return util::Error::Of("unknown distro: " + util::Printable(argv[kDistroPosition]));

  // The flags are checked against the positions only here: after every error
  // of the positional reading (missing words, unknown distro), which so keep
  // their order and texts, and before the run reads any setting or sends
  // anything.
  if (subcommand->check != nullptr)
    if (util::Error refused = subcommand->check(flags, PositionWords(argv))) return refused;
  return subcommand->run(Chosen{distro, distro->NewRecord(release.value())});
}

}  // namespace command
