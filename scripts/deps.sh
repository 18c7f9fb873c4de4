#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libcurl4-openssl-dev libgumbo-dev nlohmann-json3-dev
  libgtest-dev
  python3 openssl iproute2 util-linux nghttp2-server
  transmission-daemon
  clang libclang-rt-14-dev
  scdoc groff-base man-db dpkg-dev file bash-completion zsh systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
