#!/usr/bin/env bash
# Prepares the Transmission 4 daemon that the tests run beside Debian 12's
# transmission-daemon 3.00, without touching this machine's own packages:
# Debian 13 (trixie) is bootstrapped into a directory of its own, and its
# transmission-daemon package is installed there. The tests then start that
# daemon on this machine, not in a chroot, through the root's own dynamic
# loader:
#
#   ROOT/lib64/ld-linux-x86-64.so.2 \
#     --library-path ROOT/usr/lib/x86_64-linux-gnu:ROOT/lib/x86_64-linux-gnu \
#     ROOT/usr/bin/transmission-daemon ...
#
# (tests/support/daemon.py builds that command; scripts/test.sh runs this
# script before the suite.)
#
#   scripts/tx4-daemon.sh          prepares the root; seconds when it is ready
#   scripts/tx4-daemon.sh --root   prints where the root is, and nothing else
#   scripts/tx4-daemon.sh --check  exits 0 and prints the daemon's version
#                                  when the root is ready, exits 1 when not
#
# Where: $ISOFERRY_TX4_ROOT, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/isoferry/trixie-root, outside the work tree
# and kept between runs. Beside it are ROOT.log (everything debootstrap and
# apt said, from the last preparation) and ROOT.lock (two runs at once take
# turns). ROOT/.isoferry-tx4-root is written first and marks the directory
# as one this script made (no other directory is ever removed);
# ROOT/.isoferry-tx4-ready is written last, holding the daemon's version. A
# root without it, e.g. from an interrupted run, is removed and made again.
#
# How: debootstrap --variant=minbase --foreign downloads and unpacks trixie
# from the archive this machine's apt uses; the second stage, which runs the
# packages' scripts, runs with the network cut off (a private network, mount
# and process namespace, so nothing it starts can reach a network or outlive
# it). ROOT/usr/sbin/policy-rc.d refuses every service start. Then the
# root's apt downloads transmission-daemon with the network, and installs it
# in the same kind of namespace with no network.
#
# unshare makes a mount namespace private by changing the propagation of /,
# which fails where / is not a mount point (a chroot): there the namespace
# keeps the propagation it inherits, so a mount made in it may show outside
# too, and whatever a step leaves mounted under the root is unmounted after
# it. Where no such namespace can be made at all, the script stops with
# unshare's own words and what can be done instead.
#
# On failure the last line on standard error says what failed, in one line.
# Needs root (or sudo), debootstrap (scripts/deps.sh installs it), unshare
# and flock (util-linux), and an amd64 machine.
set -euo pipefail

suite=trixie
package=transmission-daemon
root="${ISOFERRY_TX4_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/isoferry/trixie-root}"
root="${root%/}"
log="$root.log"
own_mark="$root/.isoferry-tx4-root"
ready_mark="$root/.isoferry-tx4-ready"
me="scripts/tx4-daemon.sh"

say() { echo "$me: $*"; }

# Prints REASON as the one last line on standard error and stops.
fail() {
  echo "$me: $*" >&2
  exit 1
}

# Runs the daemon of the root the way the tests do, with ARGS.
root_daemon() {
  "$root/lib64/ld-linux-x86-64.so.2" \
    --library-path "$root/usr/lib/x86_64-linux-gnu:$root/lib/x86_64-linux-gnu" \
    "$root/usr/bin/transmission-daemon" "$@"
}

# Prints the daemon's version line when the root is ready; fails otherwise.
ready_version() {
  [ -f "$ready_mark" ] || return 1
  local version
  version=$(root_daemon --version 2>&1 | head -n 1) || return 1
  [[ $version =~ ^transmission-daemon\ 4\. ]] || return 1
  echo "$version"
}

# The first URI of the host's apt sources for its own Debian release
# (deb822 debian.sources first, then the one-line sources.list).
host_mirror() {
  local codename
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  local f
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && uri != "") {
          print uri; found = 1; exit
        }
        types = suites = uri = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { $1 = ""; types = $0 }
      tolower($1) == "suites:" { $1 = ""; suites = $0; gsub(/^ +| +$/, "", suites) }
      tolower($1) == "uris:" { uri = $2 }
      END { if (!found) flush() }
    ' "$f" | grep . && return 0
  done
  f=/etc/apt/sources.list
  [ -f "$f" ] || return 1
  # deb [options] URI SUITE COMPONENTS...
  sed -E 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//;t;d' "$f" |
    awk -v want="$codename" '$2 == want { print $1; exit }' | grep .
}

# Runs a command with all its output appended to the log; on failure stops
# with "WHAT failed (see LOG)".
step() {  # WHAT COMMAND...
  local what=$1
  shift
  printf '\n== %s: %s\n' "$what" "$*" >>"$log"
  "$@" >>"$log" 2>&1 </dev/null || fail "$what failed (see $log)"
}

# How unshare makes the mount namespace of in_root: private where it can,
# unchanged where / is not a mount point (see choose_propagation).
propagation=private

# Runs COMMAND in the root, in a private mount and process namespace with
# its own /proc: whatever it starts ends with it. --offline adds a private
# network namespace with no interface up.
in_root() {  # [--offline] COMMAND...
  local net=() status=0
  if [ "$1" = --offline ]; then
    net=(--net)
    shift
  fi
  "${sudo[@]}" unshare "${net[@]}" --mount --propagation "$propagation" --pid --fork \
    --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C DEBIAN_FRONTEND=noninteractive "$@" || status=$?
  # With the propagation unchanged, the namespace's mounts may have been
  # made here too; none may outlive the step.
  if [ "$propagation" = unchanged ]; then
    unmount_all || fail "could not unmount what a step left mounted under $root"
  fi
  return "$status"
}

# The one line of what a command said on standard error, for a message.
one_line() {
  paste -sd ' ' - | sed 's/  */ /g'
}

# Chooses how in_root makes its namespace, or stops saying why none can be
# made here and what to do instead.
choose_propagation() {
  local error
  if error=$("${sudo[@]}" unshare --net --mount --pid --fork true 2>&1); then
    propagation=private
    return
  fi
  error=$(one_line <<<"$error")
  if "${sudo[@]}" unshare --net --mount --propagation unchanged --pid --fork true 2>/dev/null; then
    propagation=unchanged
    say "note: $error; the namespaces keep the propagation of / as it is (/ is not a" \
      "mount point here, as in a chroot), and what a step leaves mounted under $root is" \
      "unmounted after it"
    return
  fi
  fail "no private network, mount and process namespace can be made here: $error." \
    "Outside CI, ISOFERRY_SKIP_TX4=1 skips the Transmission 4 tests; or run on a full" \
    "system (a machine, virtual machine or container whose / is a mount point, as root)"
}

# Unmounts whatever is still mounted under the root (nothing should be: every
# mount of a preparation is made in a namespace of its own), deepest first.
unmount_all() {
  local mounts
  mapfile -t mounts < <(awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' \
    /proc/self/mountinfo | sort -r)
  local m
  for m in "${mounts[@]}"; do
    "${sudo[@]}" umount -l "$m" || return 1
  done
}

# Removes a root that this script made (or an empty directory), else stops.
remove_root() {
  [ -e "$root" ] || return 0
  if [ ! -f "$own_mark" ] && [ -n "$(ls -A "$root")" ]; then
    fail "$root is there and was not made by this script; remove it or set ISOFERRY_TX4_ROOT"
  fi
  unmount_all || fail "could not unmount what is mounted under $root"
  "${sudo[@]}" rm -rf --one-file-system "$root" || fail "could not remove the unfinished $root"
}

prepare() {
  local started=$SECONDS
  [ "$(dpkg --print-architecture)" = amd64 ] ||
    fail "the Transmission 4 root is made for amd64 only, not $(dpkg --print-architecture)"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "needs root, or sudo"
    sudo=(sudo)
  fi
  command -v debootstrap >/dev/null 2>&1 || [ -x /usr/sbin/debootstrap ] ||
    fail "debootstrap is not installed (scripts/deps.sh installs it)"
  choose_propagation
  local mirror
  mirror=$(host_mirror) ||
    fail "no Debian archive found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"

  mkdir -p "$(dirname "$root")"
  : >"$log"
  say "preparing the Transmission 4 daemon in $root from $mirror (a minute or so the first time; log: $log)"
  remove_root
  "${sudo[@]}" mkdir -p "$root"
  echo "made by $me; removed and made again while .isoferry-tx4-ready is missing" |
    "${sudo[@]}" tee "$own_mark" >/dev/null

  step "debootstrap (download and unpack)" "${sudo[@]}" env -u LANGUAGE LANG=C \
    debootstrap --variant=minbase --foreign --arch=amd64 "$suite" "$root" "$mirror"
  step "debootstrap (second stage, offline)" in_root --offline /debootstrap/debootstrap --second-stage
  printf '#!/bin/sh\n# No package script starts a service in this root.\nexit 101\n' |
    "${sudo[@]}" tee "$root/usr/sbin/policy-rc.d" >/dev/null
  "${sudo[@]}" chmod 755 "$root/usr/sbin/policy-rc.d"
  [ -s "$root/etc/resolv.conf" ] || "${sudo[@]}" cp -L /etc/resolv.conf "$root/etc/resolv.conf"

  # No pseudo-terminal for dpkg: the root has no /dev/pts.
  local apt=(apt-get -y -q --no-install-recommends -o Dpkg::Use-Pty=0)
  step "apt-get update in the root" in_root "${apt[@]}" update
  step "downloading $package in the root" in_root "${apt[@]}" install --download-only "$package"
  step "installing $package in the root (offline)" in_root --offline "${apt[@]}" install --no-download "$package"
  step "apt-get clean in the root" in_root apt-get clean

  local version
  version=$(root_daemon --version 2>&1 | head -n 1) ||
    fail "the root's transmission-daemon does not run: ${version:-no output} (see $log)"
  echo "$version" >>"$log"
  [[ $version =~ ^transmission-daemon\ 4\. ]] ||
    fail "the root's transmission-daemon is not 4.x: $version"
  echo "$version" | "${sudo[@]}" tee "$ready_mark" >/dev/null
  say "$version ready in $root (prepared in $((SECONDS - started)) s)"
}

main() {
  case "${1:-}" in
    --root)
      echo "$root"
      return 0
      ;;
    --check)
      ready_version
      return
      ;;
    "") ;;
    *)
      echo "usage: $me [--root | --check]" >&2
      exit 2
      ;;
  esac
  mkdir -p "$(dirname "$root")" || fail "cannot make $(dirname "$root")"
  exec 9>"$root.lock"
  if ! flock -n 9; then
    say "waiting for another preparation of $root"
    flock 9
  fi
  local version
  if version=$(ready_version); then
    say "$version ready in $root"
    return 0
  fi
  prepare
}

main "$@"
