/*
 * Carries a daemon sub-command from its words to one operation on a distribution. The constructor
 * ties two flags to distro and relver, Init parses the words, and Run opens the client and passes
 * it to the derived class's Operate. A client that cannot be opened ends the run before Operate.
 */
#include "command/daemon_cmd.h"

#include "command/daemon_settings.h"

namespace command {

util::Result<transmission::Client> OpenDaemonClient(const http::EnvLookup& env) {
  util::Result<DaemonSettings> settings = ReadDaemonSettings(env);
  if (!settings.ok()) return settings.error();
  const DaemonSettings& s = settings.value();
  transmission::Endpoint endpoint;
  endpoint.host = s.host;
  endpoint.user = s.user;
  endpoint.password = s.password;
  endpoint.https = s.https;
  endpoint.port = s.port;
  return transmission::Client::Create(endpoint, env);
}

// The flags are registered in the body, once distro and relver, declared after fs, exist.
DaemonCmd::DaemonCmd(const std::string& name, const std::string& distro_help,
                     const std::string& relver_help, ExitFunction exit)
    : fs(name, exit) {
  fs.String("distro", &distro, distro_help);
  fs.String("relver", &relver, relver_help);
}

util::Error DaemonCmd::Init(const std::vector<std::string>& words) {
  fs.ParseOrExit(words);
  return util::Error::Ok();
}

// WasSet separates an empty value from a missing flag: `-relver ""` gives an empty release, not
// nullopt.
CommandWords DaemonCmd::FlagWords() const {
  CommandWords words;
  if (fs.WasSet("distro")) words.distro = distro;
  if (fs.WasSet("relver")) words.release = relver;
  return words;
}

util::Error DaemonCmd::Run(const Distro* chosen) {
  util::Result<transmission::Client> client = OpenDaemonClient(http::ProcessEnv);
  if (!client.ok()) return client.error();
  return Operate(*chosen, client.value());
}

}  // namespace command
