#!/usr/bin/env bash
# Builds isoferry if needed and runs it with the given arguments.
#
# On first use it installs what building and the default daemon need
# (Debian, through scripts/deps.sh --run, which names the packages);
# ISOFERRY_NO_INSTALL=1 turns that off. It builds in a folder of its own,
# BUILD_DIR (default build-run/, apart from scripts/test.sh's builds), with
# cmake's progress lines; ISOFERRY_BIN names a built binary to run as it is,
# without building. What it says goes to standard error: standard output is
# the program's alone.
#
# With TX_RPC_PORT unset, "add", "remove", "follow" and "status" use a local
# default daemon: a transmission-daemon with its own configuration under the
# XDG config home, RPC on 127.0.0.1 only (ISOFERRY_DAEMON_PORT, default 9092:
# Debian's own transmission-daemon service holds 9091), authentication on
# with a generated password kept in a mode-600 file. Its RPC settings and a
# free peer port (not 51413, Debian's service's) are written at every start,
# and a running daemon whose port or password no longer match is restarted.
# The password goes only to a listener that is this daemon's own process
# (this user's, running transmission-daemon), and never into any program's
# arguments. The daemon keeps running (and seeding) afterwards; a start says
# where its files are. An empty TX_RPC_PORT is set all the same (an env
# file's unset variable): the user's settings reach isoferry, which refuses
# it. "list", -h and words that are no sub-command need no daemon. Stop it
# with:
#   scripts/run.sh --stop-daemon
# and restart it (after 100 wrong passwords it refuses every request) with:
#   scripts/run.sh --restart-daemon
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build-run}"
binary="${ISOFERRY_BIN:-}"
home="${XDG_CONFIG_HOME:-$HOME/.config}/isoferry"
config="$home/transmission"
password_file="$home/rpc-password"
pid_file="$home/daemon.pid"
state_file="$home/daemon.state"
port="${ISOFERRY_DAEMON_PORT:-9092}"
user=isoferry
start_seconds=15

say() {
  echo "scripts/run.sh: $*" >&2
}

fail() {
  say "$@"
  exit 1
}

# Joins lines with ", " for a message.
joined() {
  paste -sd '|' - | sed 's/|/, /g'
}

# --- what this run needs ---------------------------------------------------

# Prints what building needs and is not there, one per line.
missing_for_build() {
  command -v cmake >/dev/null || echo cmake
  command -v c++ >/dev/null || echo "a C++20 compiler (c++)"
  if ! command -v pkg-config >/dev/null; then
    echo pkg-config
    return
  fi
  local module
  for module in libcurl gumbo nlohmann_json; do
    pkg-config --exists "$module" || echo "$module (development files)"
  done
}

# Prints what the default daemon needs and is not there, one per line.
missing_for_daemon() {
  command -v transmission-daemon >/dev/null || echo transmission-daemon
  command -v python3 >/dev/null || echo "python3 (writes the daemon's settings)"
}

# Prints what this run needs and is not there; $1 says whether the default
# daemon is needed, $2 whether a build is (yes/no).
list_missing() {
  [ -n "$binary" ] || [ "$2" = no ] || missing_for_build
  [ "$1" = no ] || missing_for_daemon
}

# Installs what is missing on Debian, or says what to install elsewhere.
# $1 says whether the default daemon is needed, $2 whether a build is
# (yes/no; yes when not given).
ensure_packages() {
  local wants_daemon=$1 wants_build=${2:-yes} missing
  missing=$(list_missing "$wants_daemon" "$wants_build")
  [ -z "$missing" ] && return
  if [ -n "${ISOFERRY_NO_INSTALL:-}" ]; then
    fail "missing: $(joined <<<"$missing")." \
      "Install them (Debian: scripts/deps.sh --run), or unset ISOFERRY_NO_INSTALL."
  fi
  if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    fail "missing: $(joined <<<"$missing")." \
      "Install them with this system's package manager: a C++20 compiler, CMake," \
      "pkg-config, the development files of libcurl, gumbo and nlohmann/json," \
      "and for the default daemon transmission-daemon and python3."
  fi
  say "installing what building and the default daemon need (scripts/deps.sh --run)"
  "$root/scripts/deps.sh" --run >&2
  missing=$(list_missing "$wants_daemon" "$wants_build")
  [ -z "$missing" ] ||
    fail "still missing after installing: $(joined <<<"$missing")"
}

# Passes on the lines of a build that say what it is doing ("[ 40%] Building
# CXX object ...", "Linking ..."); a build with nothing to do says nothing.
progress_lines() {
  grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' >&2 || true
}

# Runs a build step with its whole output in the build log and its progress
# on standard error; on failure shows the end of the log, says so and
# returns 1.
build_step() {  # WHAT COMMAND...
  local what=$1 log="$build/run-sh-build.log"
  shift
  if ! "$@" 2>&1 | tee -a "$log" | progress_lines; then
    tail -n 40 "$log" >&2
    say "$what failed; its whole output is in $log"
    return 1
  fi
}

build_if_needed() {
  if [ -n "$binary" ]; then
    [ -x "$binary" ] || fail "ISOFERRY_BIN=$binary is not an executable file"
    return
  fi
  mkdir -p "$build"
  # Two runs at once build one after the other; the program must not
  # inherit the lock.
  exec 8>"$build/run-sh.lock"
  flock 8
  : >"$build/run-sh-build.log"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    say "building isoferry in $build (the first time takes a few minutes)"
    # Testing and the manual page are scripts/test.sh's and the install's.
    # A configure that failed is made again next time.
    build_step "configuring the build" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_TESTING=OFF -DISOFERRY_MANPAGE=OFF || { rm -f "$build/CMakeCache.txt"; exit 1; }
  fi
  build_step "building isoferry" cmake --build "$build" --target isoferry -j "$(nproc)" || exit 1
  exec 8>&-
  binary="$build/isoferry"
}

# --- who holds the port ----------------------------------------------------

# Prints the inodes of the listening TCP sockets that a connection to
# 127.0.0.1:$1 can reach: bound to 127.0.0.1 or to any address, over IPv4
# or dual-stack IPv6. Read from /proc, so nobody is connected to.
listener_inodes() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v port="$hex" '
    $4 == "0A" {
      split($2, local_address, ":")
      address = local_address[1]
      if (local_address[2] == port &&
          (address == "0100007F" || address == "00000000" ||
           address == "00000000000000000000000000000000" ||
           address == "0000000000000000FFFF00000100007F"))
        print $10
    }' /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -u
}

# Whether process $1 has socket inode $2 open.
holds_socket() {
  [ -n "$(find "/proc/$1/fd" -lname "socket:\[$2\]" -print -quit 2>/dev/null)" ]
}

# Names the processes that hold the listeners on port $1, for a message.
describe_holders() {
  local inode link pid name seen=""
  for inode in $(listener_inodes "$1"); do
    link=$(find /proc/[0-9]*/fd -lname "socket:\[$inode\]" -print -quit 2>/dev/null || true)
    if [ -z "$link" ]; then
      seen="$seen, a process this user cannot see (another user's; as root: ss -ltnp)"
      continue
    fi
    pid=${link#/proc/}
    pid=${pid%%/*}
    name=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n 1 || true)
    seen="$seen, ${name##*/} (pid $pid)"
  done
  echo "${seen#, }"
}

# --- the default daemon ----------------------------------------------------

# The command line the default daemon is started with; a process is ours
# only if its arguments are exactly these.
daemon_command=(transmission-daemon -g "$config" -x "$pid_file")

# What follows runs several times in every run: bash's own reads, where a
# program would start for each.

# Prints the number in the pid file, or nothing.
pid_in_file() {
  local pid=""
  read -r pid 2>/dev/null <"$pid_file" || true
  [[ "$pid" =~ ^[0-9]+$ ]] && echo "$pid"
  return 0
}

# Whether process $1 has the default daemon's command line, as ps shows it:
# a process that wrote its own may have padded it with empty words.
has_daemon_command() {
  local words=() IFS=$'\n'
  mapfile -d '' words 2>/dev/null <"/proc/$1/cmdline" || return 1
  while [ "${#words[@]}" -gt 0 ] && [ -z "${words[-1]}" ]; do
    unset 'words[-1]'
  done
  [ "${words[*]}" = "${daemon_command[*]}" ]
}

# Prints why process $1, which has the daemon's command line, is not the
# default daemon: it belongs to another user, or runs another program. Any
# local user can give a process that command line (ps shows it to all), and
# take a dead daemon's pid; the password must not go there. Prints nothing
# when it is the default daemon.
not_the_daemon() {
  local key="" real="" effective="" program wanted
  while read -r key real effective _ && [ "$key" != "Uid:" ]; do :; done \
    2>/dev/null <"/proc/$1/status" || true
  if [ "$real $effective" != "$EUID $EUID" ]; then
    echo "belongs to user $(stat -c %U "/proc/$1" 2>/dev/null || echo '(gone)')"
    return
  fi
  # A program replaced by an upgrade while it runs shows as "(deleted)".
  program=$(readlink "/proc/$1/exe" 2>/dev/null || true)
  program=${program% (deleted)}
  wanted=$(readlink -f "$(command -v transmission-daemon || true)" || true)
  [ "$program" = "$wanted" ] || echo "runs ${program:-a program this user cannot see}, not $wanted"
}

# Prints the process id of the running default daemon, or nothing. The pid
# file alone is not enough: after a reboot its number may be anyone's.
running_daemon_pid() {
  local pid
  pid=$(pid_in_file)
  [ -n "$pid" ] && has_daemon_command "$pid" && [ -z "$(not_the_daemon "$pid")" ] &&
    echo "$pid"
  return 0
}

# Says so when the pid file names a process that looks like the default
# daemon and is not: the file is stale, and that process gets nothing.
tell_stale_pid_file() {
  local pid why
  pid=$(pid_in_file)
  [ -n "$pid" ] && has_daemon_command "$pid" || return 0
  why=$(not_the_daemon "$pid")
  [ -z "$why" ] ||
    say "$pid_file names pid $pid, which has the default daemon's command line but $why;" \
      "the file is stale"
}

# The settings a running daemon was started with, to tell a changed port or
# password; the password only as a digest.
wanted_state() {
  echo "port $port password $(sha256sum <"$password_file" | cut -d ' ' -f 1)"
}

# Stops the default daemon if it runs; prints its pid when it stopped one.
stop_daemon() {
  local pid
  pid=$(running_daemon_pid)
  [ -n "$pid" ] || return 0
  kill "$pid"
  for _ in $(seq 100); do
    if [ ! -d "/proc/$pid" ]; then
      echo "$pid"
      return 0
    fi
    sleep 0.1
  done
  fail "the default daemon (pid $pid) did not stop within 10 s; kill $pid, then run again"
}

# --stop-daemon: stops the default daemon and says which, or that none ran.
stop_command() {
  local started_port pid
  started_port=$(sed -n 's/^port \([0-9]*\) .*/\1/p' "$state_file" 2>/dev/null || true)
  if [ -n "$(running_daemon_pid)" ]; then
    lock_daemon
    await_users "stopping"
  else
    tell_stale_pid_file
  fi
  pid=$(stop_daemon)
  if [ -z "$pid" ]; then
    say "no default daemon was running; nothing was stopped"
  else
    say "stopped the default daemon (transmission-daemon, pid $pid, 127.0.0.1:${started_port:-?})"
  fi
}

make_password() {
  mkdir -p "$home"
  chmod 700 "$home"
  if [ ! -s "$password_file" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$password_file")
  fi
  chmod 600 "$password_file"
}

# Sets the RPC settings and the peer port in settings.json and keeps
# everything else the daemon saved there; prints the folder the daemon
# downloads to, then its peer port. The password reaches python through its
# environment only.
write_settings() {
  local downloads="${XDG_DATA_HOME:-$HOME/.local/share}/isoferry/downloads"
  mkdir -p "$config" "$downloads"
  chmod 700 "$config"
  RUN_SH_PORT="$port" RUN_SH_USER="$user" RUN_SH_DOWNLOADS="$downloads" \
    RUN_SH_PASSWORD="$(cat "$password_file")" \
    python3 - "$config/settings.json" <<'PY'
import json, os, sys

path = sys.argv[1]
try:
    with open(path) as f:
        settings = json.load(f)
except FileNotFoundError:
    settings = {}
except ValueError as e:
    sys.exit("scripts/run.sh: %s is not valid JSON (%s); fix it or remove it" % (path, e))
settings.update({
    "rpc-enabled": True,
    "rpc-bind-address": "127.0.0.1",
    "rpc-port": int(os.environ["RUN_SH_PORT"]),
    "rpc-authentication-required": True,
    "rpc-username": os.environ["RUN_SH_USER"],
    "rpc-password": os.environ["RUN_SH_PASSWORD"],
    "rpc-whitelist-enabled": True,
    "rpc-whitelist": "127.0.0.1",
    # Peers come from trackers only: nothing is announced on the local
    # network or to a router, and no distributed tracker is joined.
    "dht-enabled": False,
    "lpd-enabled": False,
    "pex-enabled": False,
    "utp-enabled": False,
    "port-forwarding-enabled": False,
})
settings.setdefault("download-dir", os.environ["RUN_SH_DOWNLOADS"])


def bound_ports():
    """The ports of this machine's TCP listeners and UDP sockets, on any
    address: a peer port must be free for both."""
    ports = set()
    for name in ("tcp", "tcp6", "udp", "udp6"):
        try:
            with open("/proc/net/" + name) as f:
                rows = [line.split() for line in f.read().splitlines()[1:]]
        except OSError:
            continue
        ports.update(int(row[1].rsplit(":", 1)[1], 16) for row in rows
                     if name.startswith("udp") or row[3] == "0A")
    return ports


# Debian's own transmission-daemon service holds peer port 51413 (the
# daemon's default), as it holds RPC port 9091: peers that reach that port
# reach the other daemon. The peer port saved before is kept while it is
# free; otherwise the first free one above 51413 is taken.
DEBIANS_PEER_PORT = 51413
taken = bound_ports() | {int(os.environ["RUN_SH_PORT"])}
peer_port = settings.get("peer-port")
if (not isinstance(peer_port, int) or peer_port == DEBIANS_PEER_PORT or
        peer_port in taken or not 1 <= peer_port <= 65535):
    peer_port = next((p for p in range(DEBIANS_PEER_PORT + 1, 65536) if p not in taken), None)
    if peer_port is None:
        sys.exit("scripts/run.sh: no port above %d is free for the default daemon's peers"
                 % DEBIANS_PEER_PORT)
settings.update({"peer-port": peer_port, "peer-port-random-on-start": False})
temporary = path + ".new"
with os.fdopen(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
    json.dump(settings, f, indent=4, sort_keys=True)
    f.write("\n")
os.replace(temporary, path)
print(settings["download-dir"])
print(peer_port)
PY
}

# "sudo " when not root, for a command a message shows.
as_root() {
  [ "$(id -u)" -eq 0 ] || echo "sudo "
}

refuse_port() {
  local holders=$1 hint=""
  case "$holders" in
    *transmission-daemon* | *"cannot see"*)
      hint=" (if it is Debian's transmission-daemon service: $(as_root)systemctl disable --now transmission-daemon)" ;;
  esac
  fail "127.0.0.1:$port is held by $holders, not by the default daemon," \
    "so its password is not sent there. Stop that program$hint, or choose another port:" \
    "ISOFERRY_DAEMON_PORT=$((port == 65535 ? 9092 : port + 1)) scripts/run.sh ..."
}

# Waits until daemon $1 listens on the port and is the only one that does.
await_listener() {
  local pid=$1 inodes inode others
  for _ in $(seq $((start_seconds * 10))); do
    [ -d "/proc/$pid" ] || fail "the default daemon exited at start; see its settings in $config"
    inodes=$(listener_inodes "$port")
    if [ -n "$inodes" ]; then
      others=no
      for inode in $inodes; do
        holds_socket "$pid" "$inode" || others=yes
      done
      if [ "$others" = yes ]; then
        local holders
        holders=$(describe_holders "$port")
        stop_daemon >/dev/null
        refuse_port "$holders"
      fi
      return 0
    fi
    sleep 0.1
  done
  stop_daemon >/dev/null
  fail "the default daemon did not open 127.0.0.1:$port within ${start_seconds} s; see $config"
}

# Says where a daemon just started keeps what, and how to stop it.
tell_started() {  # PID DOWNLOADS PEER_PORT
  say "started the default daemon (transmission-daemon, pid $1) on 127.0.0.1:$port," \
    "RPC user $user; it keeps running, and seeding, after this run"
  say "  its configuration: $config"
  say "  its RPC password:  $password_file"
  say "  its downloads:     $2"
  say "  its peer port:     $3 (TCP and UDP)"
  say "  to stop it:        scripts/run.sh --stop-daemon"
}

# Takes the start lock, and opens the use lock on fd 7. Timers of several
# distributions fire at once: one start at a time, or the second daemon would
# find the first on the port. A run holds the use lock shared for as long as
# its isoferry runs (the program inherits it), and a restart or a stop takes
# it alone, so no run finds its daemon gone or on another port. The use lock
# changes hands only under the start lock. The daemon inherits neither, or
# it would hold them for good.
lock_daemon() {
  exec 9>"$home/start.lock"
  flock 9
  exec 7>"$home/use.lock"
}

# Takes the use lock alone, after the runs that use the daemon have ended;
# $1 says what for ("restarting", "stopping").
await_users() {
  flock -n 7 && return
  say "waiting for the runs of isoferry that use the default daemon to end before $1 it"
  flock 7
}

# Starts the default daemon, or reuses it when it runs with the wanted port
# and password; then checks that the port's listener is that very process.
# With "restart", a running daemon is restarted all the same.
start_daemon() {  # [restart]
  local pid settings="" downloads peer_port why=""
  make_password
  lock_daemon
  pid=$(running_daemon_pid)
  [ -n "$pid" ] || tell_stale_pid_file
  if [ -n "$pid" ]; then
    if [ "$(cat "$state_file" 2>/dev/null || true)" != "$(wanted_state)" ]; then
      why=" with the current port and password"
    elif [ "${1:-}" = restart ]; then
      why=" (pid $pid)"
    fi
  fi
  if [ -n "$why" ]; then
    await_users "restarting"
    say "restarting the default daemon$why"
    stop_daemon >/dev/null
    pid=""
  fi
  if [ -z "$pid" ]; then
    [ -z "$(listener_inodes "$port")" ] || refuse_port "$(describe_holders "$port")"
    settings=$(write_settings)
    rm -f "$pid_file"
    "${daemon_command[@]}" 7>&- 9>&-
    for _ in $(seq $((start_seconds * 10))); do
      pid=$(running_daemon_pid)
      [ -n "$pid" ] && break
      sleep 0.1
    done
    [ -n "$pid" ] || fail "the default daemon did not start within ${start_seconds} s; see $config"
    (umask 077 && wanted_state >"$state_file")
  fi
  await_listener "$pid"
  flock -s 7
  exec 9>&-
  if [ -n "$settings" ]; then
    downloads=${settings%$'\n'*}
    peer_port=${settings##*$'\n'}
    tell_started "$pid" "$downloads" "$peer_port"
  fi
}

# Prints the port number TEXT names in decimal digits, as isoferry reads
# TX_RPC_PORT: leading zeros change nothing (bash arithmetic and printf would
# take them for octal). Fails on anything else, and outside 1 to 65535.
decimal_port() {  # TEXT
  [[ "$1" =~ ^0*([0-9]{1,5})$ ]] || return 1
  local number=$((10#${BASH_REMATCH[1]}))
  [ "$number" -ge 1 ] && [ "$number" -le 65535 ] && echo "$number"
}

# Reads ISOFERRY_DAEMON_PORT into $port, or ends the run.
read_port() {
  local given=$port
  port=$(decimal_port "$given") ||
    fail "ISOFERRY_DAEMON_PORT must be a port number from 1 to 65535, not \"$given\""
}

# Whether the default daemon refuses every request, the right password too,
# since too many wrong ones came: after 100, Transmission answers 403 "Too
# many unsuccessful login attempts" until it restarts. Any local user can
# bring that about. Asked of the daemon start_daemon has just found to be
# the listener, by bash itself (no program starts, so none has the password
# in its arguments); isoferry says what else may be wrong.
locked_out() {
  local token answer=""
  token=$(printf '%s:%s' "$user" "$(<"$password_file")" | base64 -w 0)
  { exec 6<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null || return 1
  printf '%s\r\n' "POST /transmission/rpc HTTP/1.1" "Host: 127.0.0.1:$port" \
    "Authorization: Basic $token" "Content-Length: 2" "Connection: close" "" "{}" >&6 || true
  read -r -d '' -t 30 answer <&6 || true
  exec 6>&-
  [[ "$answer" == "HTTP/1.1 403 "* && "$answer" == *"Too many unsuccessful login attempts"* ]]
}

# Ends the run when the default daemon is locked out, saying why and what to do.
refuse_locked_out() {
  locked_out || return 0
  fail "the default daemon on 127.0.0.1:$port refuses every request, with the right" \
    "password too: after 100 wrong passwords (a program on this machine has been trying" \
    "them on its port) it answers 403 \"Too many unsuccessful login attempts\" until it" \
    "restarts. To restart it: scripts/run.sh --restart-daemon"
}

# Whether the words "$@" ask the program to talk to a daemon: a sub-command
# that does, without a help flag (which prints the usage and sends nothing).
talks_to_daemon() {
  case "${1:-}" in
    add | remove | follow | status) ;;
    *) return 1 ;;
  esac
  local word
  for word in "${@:2}"; do
    case "$word" in
      -h | -help | --h | --help) return 1 ;;
    esac
  done
}

main() {
  case "${1:-}" in
    --stop-daemon)
      stop_command
      exit 0 ;;
    --restart-daemon)
      read_port
      ensure_packages yes no
      start_daemon restart
      exit 0 ;;
  esac
  local wants_daemon=no
  if [ -z "${TX_RPC_PORT+set}" ] && talks_to_daemon "$@"; then
    wants_daemon=yes
    read_port
  fi
  ensure_packages "$wants_daemon"
  build_if_needed
  if [ "$wants_daemon" = yes ]; then
    start_daemon
    refuse_locked_out
    export TX_RPC_URL=127.0.0.1 TX_RPC_PORT="$port" TX_RPC_USER="$user"
    TX_RPC_PASS=$(cat "$password_file")
    export TX_RPC_PASS TX_RPC_USE_HTTPS=false
  fi
  exec "$binary" "$@"
}

main "$@"
