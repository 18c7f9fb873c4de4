#pragma once

#include <memory>

#include "command/daemon_cmd.h"

namespace command {

// "remove": removes the distribution's torrents of one release, or of all,
// with their data.
class RemoveCmd : public DaemonCmd {
 public:
  explicit RemoveCmd(ExitFunction exit = &std::exit)
      : DaemonCmd("remove", "Distro to remove torrents for", "Release version to remove", exit) {}

  // Removal deletes data, so it acts only on what the flags and the
  // positions agree on.
  util::Error CheckWords(const CommandWords& positions) const override {
    return CheckRemoveWords(FlagWords(), positions);
  }

 protected:
  util::Error Operate(const Distro& distro, transmission::Client& client) override {
    return distro.RemoveOldTorrents(client);
  }
};

inline std::unique_ptr<RemoveCmd> NewRemoveCmd(ExitFunction exit = &std::exit) {
  return std::make_unique<RemoveCmd>(exit);
}

}  // namespace command
