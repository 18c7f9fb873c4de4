#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/command_words.h"
#include "command/subcommand.h"
#include "common/record.h"
#include "distros/catalog.h"
#include "util/error.h"

namespace command {

// How add or remove reads its words: the texts of its usage, whether its
// release may be left out (every release), and the check its words must
// pass before it acts.
struct PositionalForm {
  std::string_view name;
  const char* distro_help;
  const char* relver_help;
  bool release_optional;
  util::Error (*check)(const CommandWords& flags, const CommandWords& positions);
};

// The distribution the positions name, and its record for the release they
// name (none, where the release may be left out: every release).
struct Positional {
  const distros::Distro* distro = nullptr;
  common::Record record;
};

// Reads add's or remove's words by the positional contract: the distribution
// is the word at position 3 and the release the word at position 5 of the
// full argument vector, whatever the flag parser reads from position 2 on.
// Its errors come in a fixed order (missing words, the flag parser's end,
// the release, an unknown distribution), then the form's check.
ReadOrEnd<Positional> ReadPositional(const std::vector<std::string>& argv,
                                     const PositionalForm& form);

}  // namespace command
