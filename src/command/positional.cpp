#include "command/positional.h"

#include <optional>

#include "command/flag_set.h"
#include "distros/catalog.h"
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
// remove, no release is every release; its check refuses to act when
// the flags read other words than the positions, or an empty release.
constexpr size_t kDistroPosition = 3;
constexpr size_t kReleasePosition = 5;

// For a vector that ends before the words the contract needs.
util::Error SeeUsage() { return util::Error::Of("see -h for usage options"); }

// What the flag parser read of -distro and -relver, or how it ends the run.
ReadOrEnd<CommandWords> ReadFlags(const std::vector<std::string>& argv,
                                  const PositionalForm& form) {
  FlagSet flags{std::string(form.name)};
  std::string distro;
  std::string relver;
  flags.String("distro", &distro, form.distro_help);
  flags.String("relver", &relver, form.relver_help);
  if (std::optional<FlagEnd> end =
          flags.ParseOrEnd(std::vector<std::string>(argv.begin() + 2, argv.end())))
    return Ending(std::move(*end));
  CommandWords words;
  if (flags.WasSet("distro")) words.distro = distro;
  if (flags.WasSet("relver")) words.release = relver;
  return words;
}

// The release for a vector that got past the flag parser, or the error for
// one too short to hold it.
util::Result<std::optional<std::string>> DecideRelease(const std::vector<std::string>& argv,
                                                       const PositionalForm& form) {
  if (argv.size() > kReleasePosition) return std::optional<std::string>(argv[kReleasePosition]);
  if (argv.size() == kDistroPosition + 1 && form.release_optional)
    return std::optional<std::string>();
  if (argv.size() <= kDistroPosition) return SeeUsage();
  return util::Error::Of("please enter a release version");
}

CommandWords PositionWords(const std::vector<std::string>& argv) {
  CommandWords words{.distro = argv[kDistroPosition], .release = std::nullopt};
  if (argv.size() > kReleasePosition) words.release = argv[kReleasePosition];
  return words;
}

}  // namespace

ReadOrEnd<Positional> ReadPositional(const std::vector<std::string>& argv,
                                     const PositionalForm& form) {
  if (argv.size() <= 2) return Ending(SeeUsage());
  ReadOrEnd<CommandWords> flags = ReadFlags(argv, form);
  if (Ending* end = std::get_if<Ending>(&flags)) return std::move(*end);
  util::Result<std::optional<std::string>> release = DecideRelease(argv, form);
  if (!release.ok()) return Ending(release.error());
  const distros::Distro* distro = distros::FindDistro(argv[kDistroPosition]);
  if (distro == nullptr)
    return Ending(util::Error::Of("unknown distro: " + util::Printable(argv[kDistroPosition])));

  // The flags are checked against the positions only here: after every error
  // of the positional reading (missing words, unknown distro), which so keep
  // their order and texts, and before the run reads any setting or sends
  // anything.
  if (util::Error refused = form.check(std::get<CommandWords>(flags), PositionWords(argv)))
    return Ending(std::move(refused));
  return Positional{.distro = distro, .record = distro->NewRecord(release.value())};
}

}  // namespace command
