#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Safe to run again.
#
#   scripts/deps.sh         everything: building, running, the tests, fuzzing
#   scripts/deps.sh --run   only what building isoferry and running it with
#                           scripts/run.sh's default daemon need
#
# Some packages start a daemon from their install scripts (transmission-daemon
# does), so the packages are downloaded first and installed with the network
# cut off, in a private network namespace, where the machine allows one.
set -euo pipefail

# Building isoferry and running it, the default daemon of scripts/run.sh
# included (python3 writes its settings; ca-certificates are the trusted
# roots of every https fetch).
run_packages=(
  build-essential cmake pkg-config
  libcurl4-openssl-dev libgumbo-dev nlohmann-json3-dev
  ca-certificates transmission-daemon python3
)

# The tests, the sanitizer and fuzz builds, the manual page and packaging,
# and Transmission's own client for the benchmarks beside it; debootstrap
# makes the Debian 13 root that scripts/tx4-daemon.sh installs the
# Transmission 4 daemon of the tests into.
test_packages=(
  libgtest-dev
  openssl iproute2 util-linux nghttp2-server debootstrap
  clang libclang-rt-14-dev
  scdoc groff-base man-db dpkg-dev file bash-completion zsh systemd
  transmission-cli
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
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" "${apt[@]}" install --download-only "${missing[@]}"
  offline "${apt[@]}" install --no-download "${missing[@]}"
}

main "$@"
