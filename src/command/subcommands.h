#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/command_words.h"
#include "command/flag_set.h"
#include "common/record.h"
#include "distros/distro.h"
#include "util/error.h"

namespace command {

// How a sub-command reads the words after its own.
enum class Reading {
  kNothing,                   // reads no word and no setting, whatever follows
  kDistroAndRelease,          // the positional contract (root.cpp), release required
  kDistroAndOptionalRelease,  // the same, no release meaning every release
  kFlagsAlone,                // its own flags, read by the flag parser alone
};

// What a sub-command runs on: the distribution and its record, for one that
// reads them at the positions; the words after the sub-command and the exit
// after help or a flag error, for one that reads its own flags.
struct Chosen {
  const distros::Distro* distro = nullptr;
  common::Record record;
  std::vector<std::string> words = {};
  ExitFunction flag_exit = nullptr;
};

// One sub-command, one row of the table in subcommands.cpp.
struct Subcommand {
  std::string_view name;
  Reading reading;
  // The usage text's entries for -distro and -relver, for the positional
  // readings.
  const char* distro_help;
  const char* relver_help;
  // Refuses a command line that the positions read but the sub-command must
  // not act on; nullptr for none.
  util::Error (*check)(const CommandWords& flags, const CommandWords& positions);
  util::Error (*run)(const Chosen& chosen);
};

// The row for a sub-command word (exact, case-sensitive), or nullptr.
const Subcommand* FindSubcommand(std::string_view word);

}  // namespace command
