#pragma once

#include <string>
#include <vector>

#include "command/flag_set.h"
#include "command/runner.h"
#include "transmission/client.h"

namespace command {

// Reads the TX_RPC_ settings and creates the daemon client; sends nothing.
util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env);

// A sub-command that works on the daemon: its flags -distro and -relver only
// check and describe the command line; the run opens the client and hands it
// to one operation of the distribution.
class DaemonCmd : public Runner {
 public:
  util::Error Init(const std::vector<std::string>& words) override;
  std::string Name() const override { return fs.name(); }
  util::Error Run(const Distro* distro) override;

 protected:
  DaemonCmd(const std::string& name, const std::string& distro_help, const std::string& relver_help,
            ExitFunction exit);
  virtual util::Error Operate(const Distro& distro, transmission::Client& client) = 0;
  // -distro and -relver as the flag parser read them, nullopt for one left out.
  CommandWords FlagWords() const;

  FlagSet fs;
  std::string distro;
  std::string relver;
};

}  // namespace command
