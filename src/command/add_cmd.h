#pragma once

#include <memory>

#include "command/daemon_cmd.h"

namespace command {

// "add": asks the daemon to add the release's torrents.
class AddCmd : public DaemonCmd {
 public:
  AddCmd() : DaemonCmd("add", "Distro to add torrents for", "Release version to add") {}

 protected:
  util::Error Operate(const Distro& distro, transmission::Client& client) override {
    return distro.AddNewTorrents(client);
  }
};

inline std::unique_ptr<AddCmd> NewAddCmd() { return std::make_unique<AddCmd>(); }

}  // namespace command
