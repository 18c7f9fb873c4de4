#!/usr/bin/env bash
# Installs what the tests need, checks that every C++ file is laid out as
# clang-format lays it out, builds, and runs the whole suite through ctest:
# once on the normal build, once on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (any finding fails the run), then every fuzz
# target for FUZZ_SECONDS (default 30). Everything runs inside a private
# network namespace with only a loopback interface where the machine allows
# it, so nothing can leave the machine.
#
# Both builds are configured with testing, the manual page and warnings as
# errors (ISOFERRY_WERROR) on at every run, whatever an earlier configure left
# in their caches (scripts/run.sh keeps a build of its own, build-run/). A
# part whose build fails, or whose ctest run executes no test, fails; the run
# goes on with the next part and ends with a summary: a line per part (the
# files of the formatting check, each build's unit and support tests and its
# e2e tests per daemon generation, the fuzz targets) and the closing line
# "N passed, M failed" (", K skipped" when some were), from clang-format's
# findings, ctest's JUnit files and fuzz.sh's lines (scripts/test-summary.py).
# The exit status is 1 when anything failed.
#
# The daemon tests run against Debian's transmission-daemon 3.00 and against
# the two that scripts/tx4-daemon.sh prepares, Debian 13's 4.x and the 4.1.5
# of its backports (each the first time in under a minute, then in well
# under a second); the run fails when one cannot be prepared.
# ISOFERRY_SKIP_TX4=1 and ISOFERRY_SKIP_TX41=1 skip them on a developer's
# machine (the tests then report those cases as skipped); under CI the
# variables are ignored. ISOFERRY_TX4_ROOT and ISOFERRY_TX41_ROOT choose where
# their roots are kept; the tests read them too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
sanitized="${SANITIZED_BUILD_DIR:-$root/build-sanitized}"
jobs=$(nproc)

"$root/scripts/deps.sh"

# Prepares the root of one 4.x daemon (scripts/tx4-daemon.sh with ARGS),
# exports ROOT_VARIABLE for the tests, and stops the run when it cannot be
# made; a developer's SKIP_VARIABLE skips it, but not under CI.
prepare_daemon() {  # NAME ROOT_VARIABLE SKIP_VARIABLE [ARGS...]
  local name=$1 root_variable=$2 skip_variable=$3
  shift 3
  local where
  where=$("$root/scripts/tx4-daemon.sh" "$@" --root)
  export "$root_variable=$where"
  if [ "${CI:-}" = true ] && [ -n "${!skip_variable:-}" ]; then
    echo "scripts/test.sh: $skip_variable is ignored under CI" >&2
    unset "$skip_variable"
  fi
  if [ -n "${!skip_variable:-}" ] && [ "${!skip_variable}" != 0 ]; then
    export "${skip_variable?}"
    echo "scripts/test.sh: $skip_variable=${!skip_variable}: the $name daemon is not prepared and its tests are skipped" >&2
    return
  fi
  # Its progress goes to standard output; its last line on standard error
  # says why it failed.
  exec 3>&1
  local status=0 error
  error=$("$root/scripts/tx4-daemon.sh" "$@" 2>&1 >&3 3>&-) || status=$?
  exec 3>&-
  if [ "$status" -ne 0 ]; then
    error=${error##*$'\n'}
    error=${error#scripts/tx4-daemon.sh: }
    echo "scripts/test.sh: the $name daemon could not be prepared:" \
      "${error:-scripts/tx4-daemon.sh exited with $status}" >&2
    exit 1
  fi
}
prepare_daemon "Transmission 4" ISOFERRY_TX4_ROOT ISOFERRY_SKIP_TX4
prepare_daemon "Transmission 4.1.5" ISOFERRY_TX41_ROOT ISOFERRY_SKIP_TX41 --backports

# What each part did, for the summary: a line per part (see
# scripts/test-summary.py).
record=$(mktemp)
format_files="$record.format-files"
format_log="$record.format"
fuzz_log="$record.fuzz"
trap 'rm -f "$record" "$format_files" "$format_log" "$fuzz_log"' EXIT
note() {  # KIND PART FIELDS...
  local IFS=$'\t'
  echo "$*" >>"$record"
}

# Configures DIR with testing, the manual page and warnings as errors on,
# whatever an earlier configure of it left in its cache, and builds everything.
configure_and_build() {  # DIR [cmake arguments...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DISOFERRY_MANPAGE=ON -DISOFERRY_WERROR=ON -DPython3_EXECUTABLE="$python" "$@" \
    >/dev/null || return
  cmake --build "$dir" -j "$jobs"
}

# Runs its arguments with the network cut off, where that can be done.
isolated() {
  if unshare --net true 2>/dev/null; then
    unshare --net bash -c 'ip link set lo up && "$@"' _ "$@"
  else
    echo "note: no private network namespace here; running on this machine's network" >&2
    "$@"
  fi
}

# Builds DIR and runs its whole suite; a build that fails, or a ctest run
# with no test, fails the part, and the run goes on with the next one.
suite() {  # PART DIR [cmake arguments...]
  local part=$1 dir
  dir=$(realpath -m "$2")
  shift 2
  echo "== $part: building in $dir"
  if ! configure_and_build "$dir" "$@"; then
    note broken "$part" "its build failed (see above)"
    return
  fi
  echo "== $part: running the suite"
  local junit="$dir/ctest-results.xml" status=0
  rm -f "$junit"
  isolated ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" \
    --output-junit "$junit" || status=$?
  note ctest "$part" "$junit" "$status"
}

# Every *.cpp and *.h of src/, tests/, fuzz/ and bench/ must be as
# clang-format with the repository's .clang-format leaves it; a file it would
# change fails the part, and the run goes on.
echo "== formatting"
format_status=0
(cd "$root" && find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) |
  LC_ALL=C sort) >"$format_files" || format_status=$?
(cd "$root" && xargs -r -d '\n' clang-format --dry-run --Werror \
  --style="file:$root/.clang-format" <"$format_files") 2>&1 | tee "$format_log" ||
  format_status=$?
note format formatting "$format_files" "$format_log" "$format_status"

python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) ||
  { echo "scripts/test.sh: python3 is missing" >&2; exit 1; }
suite "normal build" "$build"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite "sanitized build" "$sanitized" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

echo "== fuzzing"
fuzz_status=0
isolated "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}" 2>&1 | tee "$fuzz_log" || fuzz_status=$?
note fuzz fuzzing "$fuzz_log" "$fuzz_status"

echo "== summary"
"$python" "$root/scripts/test-summary.py" "$record"
