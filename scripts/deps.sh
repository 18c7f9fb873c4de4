#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Safe to run again.
#
#   scripts/deps.sh         everything: building, running, the tests, fuzzing
#   scripts/deps.sh --run   only what building isoferry and running it with
#                           scripts/run.sh's default daemon need
#
# Some packages start a daemon from their install scripts (transmission-daemon
# does), so the packages are downloaded first and installed with the network
# cut off, in a private network namespace where the machine allows one, and
# under a /usr/sbin/policy-rc.d that refuses every service start (Debian's
# package scripts ask it before starting one). That file is written only when
# the machine has none, and removed when the script ends, however it ends.
# It says what it installs, and whether Debian's transmission-daemon service
# was started. Root, or sudo when not root.
set -euo pipefail

me=scripts/deps.sh
policy=/usr/sbin/policy-rc.d
policy_text='#!/bin/sh
# Written by scripts/deps.sh while it installs packages, and removed after:
# no service starts meanwhile.
exit 101'

# Building isoferry and running it, the default daemon of scripts/run.sh
# included (python3 writes its settings; ca-certificates are the trusted
# roots of every https fetch).
run_packages=(
  build-essential cmake pkg-config
  libcurl4-openssl-dev libgumbo-dev nlohmann-json3-dev
  ca-certificates transmission-daemon python3
)

# The tests, the formatting check, the sanitizer and fuzz builds, the manual
# page and packaging (lintian checks the package), and for the benchmarks
# Transmission's own client beside isoferry and strace for a removal's
# phases; debootstrap makes the Debian 13 root that scripts/tx4-daemon.sh
# installs the Transmission 4 daemon of the tests into.
test_packages=(
  libgtest-dev
  openssl iproute2 util-linux nghttp2-server debootstrap
  clang libclang-rt-14-dev clang-format
  scdoc groff-base man-db dpkg-dev file bash-completion zsh systemd
  transmission-cli lintian strace
)

# Prints the packages of "$@" that are not installed.
not_installed() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Runs its arguments with the network cut off where a private network
# namespace can be made, else as they are (and says so).
offline() {
  if "${sudo[@]}" unshare --net true 2>/dev/null; then
    "${sudo[@]}" unshare --net -- "$@"
  else
    echo "scripts/deps.sh: no private network namespace here; installing on this machine's network" >&2
    "${sudo[@]}" "$@"
  fi
}

# Writes the policy that refuses every service start, unless the machine has
# one (its own, which is then left as it is). The file is made only if it is
# not there (noclobber), so one written meanwhile is never replaced.
write_policy() {
  [ -e "$policy" ] || [ -L "$policy" ] && return 0
  "${sudo[@]}" bash -c 'set -C && printf "%s\n" "$2" >"$1" && chmod 755 "$1"' _ \
    "$policy" "$policy_text" 2>/dev/null && return 0
  [ -e "$policy" ] && return 0
  echo "$me: cannot write $policy, which keeps the packages' services from starting" >&2
  return 1
}

# Removes the policy if it is the one this script writes (also one left by
# a run that was killed); a policy of the machine's own stays.
remove_policy() {
  [ "$(cat "$policy" 2>/dev/null)" = "$policy_text" ] && "${sudo[@]}" rm -f "$policy"
  return 0
}

# Says whether Debian's transmission-daemon service was started: the policy
# in force is asked as the package's scripts ask it.
tell_daemon_service() {
  if [ -x "$policy" ] && { "$policy" transmission-daemon start >/dev/null 2>&1; [ $? -eq 101 ]; }; then
    echo "$me: Debian's transmission-daemon service was installed but not started ($policy" \
      "refused it). It is enabled: from the next boot it holds port 9091, beside the default" \
      "daemon of scripts/run.sh on 9092. To keep it off: systemctl disable transmission-daemon"
  else
    echo "$me: Debian's transmission-daemon service was installed, and this machine's $policy" \
      "let it start: it holds port 9091. To stop it: systemctl disable --now transmission-daemon"
  fi
}

main() {
  local packages=("${run_packages[@]}")
  case "${1:-}" in
    --run) ;;
    "") packages+=("${test_packages[@]}") ;;
    *)
      echo "usage: scripts/deps.sh [--run]" >&2
      exit 2
      ;;
  esac
  local missing
  mapfile -t missing < <(not_installed "${packages[@]}")
  [ ${#missing[@]} -gt 0 ] || return 0
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "$me: installing ${#missing[@]} Debian package(s): ${missing[*]}"
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" "${apt[@]}" install --download-only "${missing[@]}"
  trap remove_policy EXIT
  trap 'exit 130' INT TERM HUP
  write_policy
  offline "${apt[@]}" install --no-download "${missing[@]}"
  case " ${missing[*]} " in
    *" transmission-daemon "*) tell_daemon_service ;;
  esac
}

main "$@"
