/*
 * Runs Python test servers as child processes and talks to them through files in a work directory.
 * The constructor spawns the script, then polls the port file until the server has written its
 * port, has ended or has run out of time. Requests are read back from the server's log, one JSON
 * value per line. Stopping signals the whole process group and reaps the leader last, because its
 * unreaped pid is what keeps the group id reserved.
 */
#include "support/spawned_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::seconds kStopGrace{5};
constexpr std::chrono::milliseconds kPollPause{10};
// fake_daemon.py ends by itself after this long, should this process die
// without stopping it.
constexpr const char* kDaemonLifetimeSeconds = "300";

// A file that is missing or cannot be opened reads as "", which the callers here treat as nothing
// written yet.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the child has ended, without reaping it: while it stays a zombie its
// pid (and so its process group id) cannot be taken by another process.
bool HasExited(pid_t pid) {
  // Zeroed because waitid also returns 0 when the child is still running; si_pid then stays 0 and
  // differs from pid. A failing waitid counts as ended, so that no caller waits for a child that
  // cannot be waited for.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!HasExited(pid)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

// The port in a file holding "PORT\n"; 0 while it is missing or incomplete.
uint16_t ReadPort(const fs::path& path) {
  const std::string text = ReadFile(path);
  // The newline marks the number as complete: without this check "80" could be taken for a port
  // while "8080\n" is still being written.
  if (text.empty() || text.back() != '\n') return 0;
  try {
    const unsigned long port = std::stoul(text);
    // Checked before the cast, which would otherwise wrap: 65537 would turn into port 1.
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Starts argv in a process group of its own, with stdin from /dev/null and
// stdout and stderr into `output`.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order added, so descriptor 1 already points to the file when 2 is made
  // a copy of it. Sharing one open file, the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group whose id is the child's own pid, which is what lets Stop signal
  // -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  // Blocked and ignored signals are inherited across exec. The empty mask and the default actions
  // set below make sure SIGTERM ends the child whatever this process has blocked or ignored.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // The array must end in a null pointer; the other pointers refer to strings in argv, which
  // outlives the call.
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn " + argv[0]);
  return pid;
}

fs::path WriteScript(const fs::path& dir, const nlohmann::json& steps) {
  const fs::path path = dir / "steps.json";
  std::ofstream out(path, std::ios::binary);
  out << steps.dump();
  // Closing flushes the buffer, so a failed write is seen by the check that follows.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "isoferry-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing it out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

SpawnedServer::SpawnedServer(const std::string& script, const std::vector<std::string>& arguments,
                             const fs::path& work_dir) {
  // "fake_daemon.py" gives fake_daemon.port, .log and .out, so two servers running the same script
  // need separate work directories.
  const std::string stem = fs::path(script).stem().string();
  const fs::path port_file = work_dir / (stem + ".port");
  log_file_ = work_dir / (stem + ".log");
  stderr_file_ = work_dir / (stem + ".out");

  std::vector<std::string> argv = {PYTHON3, std::string(TESTS_DIR) + "/support/" + script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.insert(argv.end(), {"--port-file", port_file.string(), "--log", log_file_.string()});
  pid_ = Spawn(argv, stderr_file_);
  try {
    WaitForPort(port_file);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the child has to be
    // stopped here.
    Stop();
    throw;
  }
}

SpawnedServer::~SpawnedServer() { Stop(); }

void SpawnedServer::WaitForPort(const fs::path& port_file) {
  const auto deadline = Clock::now() + kStartLimit;
  while ((port_ = ReadPort(port_file)) == 0) {
    if (HasExited(pid_))
      throw std::runtime_error("the server ended before listening: " + StderrText());
    if (Clock::now() >= deadline)
      throw std::runtime_error("the server wrote no port within 10 s: " + StderrText());
    std::this_thread::sleep_for(kPollPause);
  }
}

void SpawnedServer::Stop() {
  // Without this guard a pid_ of -1 would make the calls below signal process 1, and 0 would
  // signal this process's own group.
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  WaitForExit(pid_, kStopGrace);
  // Whatever is left of the group goes too; the unreaped leader keeps the
  // group id from being reused meanwhile.
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string SpawnedServer::StderrText() const { return ReadFile(stderr_file_); }

std::vector<nlohmann::json> SpawnedServer::Requests() const {
  const std::string text = ReadFile(log_file_);
  std::vector<nlohmann::json> requests;
  size_t start = 0;
  // Only whole lines: the last one may still be on its way.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    // Given "{}\n{" this takes the first object and leaves the rest for a later call. A whole line
    // that is not JSON throws.
    if (end > start) requests.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return requests;
}

// dir_ is declared before server_, so the directory exists when the script is written into it and
// is removed only after the server has stopped.
FakeDaemon::FakeDaemon(const nlohmann::json& steps)
    : server_("fake_daemon.py",
              {"--script", WriteScript(dir_.path(), steps).string(), "--max-seconds",
               kDaemonLifetimeSeconds},
              dir_.path()) {}

transmission::Client FakeDaemon::client(transmission::Endpoint endpoint) const {
  // The endpoint is a copy, so overwriting host and port leaves the caller's own untouched.
  endpoint.host = "127.0.0.1";
  endpoint.port = port();
  util::Result<transmission::Client> made = transmission::Client::Create(endpoint);
  if (!made.ok()) throw std::runtime_error(made.error().message());
  return std::move(made.value());
}

std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name) {
  std::vector<std::string> values;
  // Each header is a [name, value] pair; a request without the header gives an empty list.
  for (const nlohmann::json& field : request.at("headers"))
    if (Lower(field.at(0).get<std::string>()) == Lower(name))
      values.push_back(field.at(1).get<std::string>());
  return values;
}

}  // namespace testsupport
