#!/usr/bin/env bash
# Prepares the Transmission 4 daemons that the tests run beside Debian 12's
# transmission-daemon 3.00, without touching this machine's own packages:
# Debian 13 (trixie) is bootstrapped into a directory of its own, and a
# transmission-daemon package is installed there. Two such roots are kept:
#
#   (default)     trixie's own transmission-daemon (4.1.0-beta.2), which
#                 speaks only the legacy RPC protocol
#   --backports   the one of trixie-backports (4.1.5), which speaks
#                 JSON-RPC 2.0 as well; any final release of 4.1 or later
#                 is taken, since the backports archive keeps only its newest
#
# The tests then start that daemon on this machine, not in a chroot, through
# the root's own dynamic loader:
#
#   ROOT/lib64/ld-linux-x86-64.so.2 \
#     --library-path ROOT/usr/lib/x86_64-linux-gnu:ROOT/lib/x86_64-linux-gnu \
#     ROOT/usr/bin/transmission-daemon ...
#
# (tests/support/daemon.py builds that command; scripts/test.sh runs this
# script, once for each root, before the suite.)
#
#   scripts/tx4-daemon.sh [--backports]          prepares the root; seconds when
#                                                it is ready
#   scripts/tx4-daemon.sh [--backports] --root   prints where the root is, and
#                                                nothing else
#   scripts/tx4-daemon.sh [--backports] --check  exits 0 and prints the daemon's
#                                                version when the root is ready,
#                                                exits 1 when not
#
# Where: $ISOFERRY_TX4_ROOT, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/isoferry/trixie-root; with --backports
# $ISOFERRY_TX41_ROOT, by default .../isoferry/trixie-backports-root. Both are
# outside the work tree and kept between runs. Beside a root are ROOT.log
# (everything debootstrap and apt said, from the last preparation) and
# ROOT.lock (two runs at once take turns). ROOT/.isoferry-tx4-root (with
# --backports .isoferry-tx41-root) is written first and marks the directory
# as one this script made for that daemon (no other directory is ever
# removed); ROOT/.isoferry-tx4-ready (.isoferry-tx41-ready) is written last,
# holding the daemon's version. A root without it, e.g. from an interrupted
# run, is removed and made again.
#
# How: debootstrap --variant=minbase --foreign downloads and unpacks trixie
# from the archive this machine's apt uses; the second stage, which runs the
# packages' scripts, runs with the network cut off (a private network, mount
# and process namespace, so nothing it starts can reach a network or outlive
# it). ROOT/usr/sbin/policy-rc.d refuses every service start. Then the
# root's apt downloads transmission-daemon with the network (with
# --backports transmission-daemon/trixie-backports of the same archive),
# and installs it in the same kind of namespace with no network.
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
me="scripts/tx4-daemon.sh"

# What one root is: set by choose_root from the script's first argument.
name=""            # the daemon's name in messages
root=""
root_variable=""   # the environment variable that moves the root
skip_variable=""   # the tests' variable that skips its daemon
mark=""            # the prefix of the root's marks
pocket=""          # the suite the package comes from, "" for trixie itself
wanted=""          # what its version must be, in messages
version_pattern="" # the same as an extended regular expression

# Sets what the root is; BACKPORTS is "yes" for the trixie-backports one.
choose_root() {  # BACKPORTS
  if [ "$1" = yes ]; then
    name="Transmission 4.1.5"
    root_variable=ISOFERRY_TX41_ROOT
    root="${ISOFERRY_TX41_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/isoferry/trixie-backports-root}"
    skip_variable=ISOFERRY_SKIP_TX41
    mark=.isoferry-tx41
    pocket=$suite-backports
    # A final release that speaks JSON-RPC 2.0, not 4.1.0-beta.2.
    wanted="a release of 4.1 or later"
    version_pattern='^transmission-daemon 4\.[1-9][0-9]*\.[0-9]+ \('
  else
    name="Transmission 4"
    root_variable=ISOFERRY_TX4_ROOT
    root="${ISOFERRY_TX4_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/isoferry/trixie-root}"
    skip_variable=ISOFERRY_SKIP_TX4
    mark=.isoferry-tx4
    pocket=""
    wanted="4.x"
    version_pattern='^transmission-daemon 4\.'
  fi
  root="${root%/}"
  log="$root.log"
  own_mark="$root/$mark-root"
  ready_mark="$root/$mark-ready"
}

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
  [[ $version =~ $version_pattern ]] || return 1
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
    "Outside CI, $skip_variable=1 skips the $name tests; or run on a full" \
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
    fail "$root is there and was not made by this script; remove it or set $root_variable"
  fi
  unmount_all || fail "could not unmount what is mounted under $root"
  "${sudo[@]}" rm -rf --one-file-system "$root" || fail "could not remove the unfinished $root"
}

prepare() {
  local started=$SECONDS
  [ "$(dpkg --print-architecture)" = amd64 ] ||
    fail "the $name root is made for amd64 only, not $(dpkg --print-architecture)"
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
  say "preparing the $name daemon in $root from $mirror (a minute or so the first time; log: $log)"
  remove_root
  "${sudo[@]}" mkdir -p "$root"
  echo "made by $me; removed and made again while $mark-ready is missing" |
    "${sudo[@]}" tee "$own_mark" >/dev/null

  step "debootstrap (download and unpack)" "${sudo[@]}" env -u LANGUAGE LANG=C \
    debootstrap --variant=minbase --foreign --arch=amd64 "$suite" "$root" "$mirror"
  step "debootstrap (second stage, offline)" in_root --offline /debootstrap/debootstrap --second-stage
  printf '#!/bin/sh\n# No package script starts a service in this root.\nexit 101\n' |
    "${sudo[@]}" tee "$root/usr/sbin/policy-rc.d" >/dev/null
  "${sudo[@]}" chmod 755 "$root/usr/sbin/policy-rc.d"
  [ -s "$root/etc/resolv.conf" ] || "${sudo[@]}" cp -L /etc/resolv.conf "$root/etc/resolv.conf"

  # No pseudo-terminal for dpkg: the root has no /dev/pts.
  local apt=(apt-get -y -q --no-install-recommends -o Dpkg::Use-Pty=0) wanted_package=$package
  if [ -n "$pocket" ]; then
    # PACKAGE/POCKET, as Debian's backports are meant to be installed: the
    # daemon from the pocket, and what it pulls in from there too where the
    # pocket has a newer version (libcurl, for one); the rest from trixie.
    "${sudo[@]}" mkdir -p "$root/etc/apt/sources.list.d"
    echo "deb $mirror $pocket main" |
      "${sudo[@]}" tee "$root/etc/apt/sources.list.d/$pocket.list" >/dev/null
    wanted_package=$package/$pocket
  fi
  step "apt-get update in the root" in_root "${apt[@]}" update
  step "downloading $wanted_package in the root" in_root "${apt[@]}" install --download-only \
    "$wanted_package"
  step "installing $wanted_package in the root (offline)" in_root --offline "${apt[@]}" \
    install --no-download "$wanted_package"
  step "apt-get clean in the root" in_root apt-get clean

  local version
  version=$(root_daemon --version 2>&1 | head -n 1) ||
    fail "the root's transmission-daemon does not run: ${version:-no output} (see $log)"
  echo "$version" >>"$log"
  [[ $version =~ $version_pattern ]] ||
    fail "the root's transmission-daemon is not $wanted: $version"
  echo "$version" | "${sudo[@]}" tee "$ready_mark" >/dev/null
  say "$version ready in $root (prepared in $((SECONDS - started)) s)"
}

usage() {
  echo "usage: $me [--backports] [--root | --check]" >&2
  exit 2
}

main() {
  local backports=no
  if [ "${1:-}" = --backports ]; then
    backports=yes
    shift
  fi
  choose_root "$backports"
  [ $# -le 1 ] || usage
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
    *) usage ;;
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
