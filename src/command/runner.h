#pragma once

#include <string>
#include <vector>

#include "command/command_words.h"
#include "command/distro.h"
#include "util/error.h"

namespace command {

// A sub-command: parse its words, name itself, check what its flags read
// against the words at the fixed positions, run on a distribution (or on
// none, for "list").
class Runner {
 public:
  virtual ~Runner() = default;
  virtual util::Error Init(const std::vector<std::string>& words) = 0;
  virtual std::string Name() const = 0;
  // Called after Init, with the words the positions give. Only a sub-command
  // that must not act on words its flags did not say refuses anything.
  virtual util::Error CheckWords(const CommandWords& /*positions*/) const {
    return util::Error::Ok();
  }
  virtual util::Error Run(const Distro* distro) = 0;
};

}  // namespace command
