#pragma once

#include <memory>

#include "command/daemon_cmd.h"

namespace command {

// "add": asks the daemon to add the release's torrents.
class AddCmd : public DaemonCmd {
 public:
  explicit AddCmd(ExitFunction exit = &std::exit)
      : DaemonCmd("add", "Distro to add torrents for", "Release version to add", exit) {}

 protected:
  util::Error Operate(const Distro& distro, transmission::Client& client) override {
    return distro.AddNewTorrents(client);
  }
};

inline std::unique_ptr<AddCmd> NewAddCmd(ExitFunction exit = &std::exit) {
  return std::make_unique<AddCmd>(exit);
}

}  // namespace command
