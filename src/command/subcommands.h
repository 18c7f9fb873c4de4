#pragma once

#include <string_view>

#include "command/command_words.h"
#include "common/record.h"
#include "distros/distro.h"
#include "util/error.h"

namespace command {

// How a sub-command reads the words after its own.
enum class Reading {
  kNothing,                   // reads no word and no setting, whatever follows
  kDistroAndRelease,          // the positional contract (root.cpp), release required
  kDistroAndOptionalRelease,  // the same, no release meaning every release
  // A sub-command that reads its words with the flag parser alone gets a
  // reading of its own; Root runs it right after finding its row.
};

// What a sub-command runs on: the distribution and its record, for one that
// reads them.
struct Chosen {
  const distros::Distro* distro = nullptr;
  common::Record record;
};

// One sub-command, one row of the table in subcommands.cpp.
struct Subcommand {
  std::string_view name;
  Reading reading;
  const char* distro_help;  // the usage text's entries for -distro and -relver
  const char* relver_help;
  // Refuses a command line that the positions read but the sub-command must
  // not act on; nullptr for none.
  util::Error (*check)(const CommandWords& flags, const CommandWords& positions);
  util::Error (*run)(const Chosen& chosen);
};

// The row for a sub-command word (exact, case-sensitive), or nullptr.
const Subcommand* FindSubcommand(std::string_view word);

}  // namespace command
