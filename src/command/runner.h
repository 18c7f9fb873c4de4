#pragma once

#include <string>
#include <vector>

#include "command/distro.h"
#include "util/error.h"

namespace command {

// A sub-command: parse its words, name itself, run on a distribution (or on
// none, for "list").
class Runner {
 public:
  virtual ~Runner() = default;
  virtual util::Error Init(const std::vector<std::string>& words) = 0;
  virtual std::string Name() const = 0;
  virtual util::Error Run(const Distro* distro) = 0;
};

}  // namespace command
