#pragma once

#include <memory>
#include <string>

#include "command/flag_set.h"
#include "command/runner.h"

namespace command {

// The listing that "list" prints.
std::string SupportedDistributionsText();

// "list": prints the supported distributions; needs no settings and no daemon.
class ListCmd : public Runner {
 public:
  explicit ListCmd(ExitFunction exit = &std::exit);
  util::Error Init(const std::vector<std::string>& words) override;
  std::string Name() const override { return fs.name(); }
  util::Error Run(const Distro* distro) override;

 private:
  FlagSet fs;
  bool list = false;
};

inline std::unique_ptr<ListCmd> NewListCmd(ExitFunction exit = &std::exit) {
  return std::make_unique<ListCmd>(exit);
}

}  // namespace command
