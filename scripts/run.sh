#!/usr/bin/env bash
# Builds isoferry if needed and runs it with the given arguments.
#
# With no TX_RPC_PORT set, "add" and "remove" use a local default daemon: a
# transmission-daemon with its own configuration under the XDG config home,
# RPC on 127.0.0.1 only, authentication on with a generated password kept in a
# mode-600 file. It is started if it is not running, and keeps running (and
# seeding) afterwards. Stop it with: scripts/run.sh --stop-daemon
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
home="${XDG_CONFIG_HOME:-$HOME/.config}/isoferry"
config="$home/transmission"
password_file="$home/rpc-password"
pid_file="$home/daemon.pid"
port="${ISOFERRY_DAEMON_PORT:-9091}"
user=isoferry

build_if_needed() {
  if [ ! -x "$build/isoferry" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" --target isoferry -j "$(nproc)" >/dev/null
}

daemon_running() {
  [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null
}

write_settings() {
  local downloads="${XDG_DATA_HOME:-$HOME/.local/share}/isoferry/downloads"
  mkdir -p "$config" "$downloads"
  [ -f "$config/settings.json" ] && return
  (umask 077 && cat >"$config/settings.json" <<JSON
{
  "rpc-enabled": true,
  "rpc-bind-address": "127.0.0.1",
  "rpc-port": $port,
  "rpc-authentication-required": true,
  "rpc-username": "$user",
  "rpc-password": "$(cat "$password_file")",
  "rpc-whitelist-enabled": true,
  "rpc-whitelist": "127.0.0.1",
  "download-dir": "$downloads"
}
JSON
  )
}

start_daemon() {
  mkdir -p "$home"
  chmod 700 "$home"
  if [ ! -s "$password_file" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$password_file")
  fi
  chmod 600 "$password_file"
  daemon_running && return
  command -v transmission-daemon >/dev/null ||
    { echo "transmission-daemon is not installed (Debian: apt-get install transmission-daemon)" >&2; exit 1; }
  write_settings
  transmission-daemon -g "$config" -x "$pid_file"
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.1
  done
  echo "the default daemon did not open 127.0.0.1:$port; see $config" >&2
  exit 1
}

if [ "${1:-}" = "--stop-daemon" ]; then
  daemon_running && kill "$(cat "$pid_file")"
  exit 0
fi

build_if_needed
if [ -z "${TX_RPC_PORT:-}" ] && { [ "${1:-}" = add ] || [ "${1:-}" = remove ]; }; then
  start_daemon
  export TX_RPC_URL=127.0.0.1 TX_RPC_PORT="$port" TX_RPC_USER="$user"
  TX_RPC_PASS=$(cat "$password_file")
  export TX_RPC_PASS TX_RPC_USE_HTTPS=false
fi
exec "$build/isoferry" "$@"
