#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite through ctest:
# once on the normal build, once on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (any finding fails the run), then every fuzz
# target for FUZZ_SECONDS (default 30). Everything runs inside a private
# network namespace with only a loopback interface where the machine allows
# it, so nothing can leave the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
sanitized="${SANITIZED_BUILD_DIR:-$root/build-sanitized}"
jobs=$(nproc)

"$root/scripts/deps.sh"

configure_and_build() {  # DIR [cmake arguments...]
  local dir=$1
  shift
  local python_flag=()
  [ -x /usr/bin/python3 ] && python_flag=(-DPython3_EXECUTABLE=/usr/bin/python3)
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${python_flag[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

configure_and_build "$build"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized"
configure_and_build "$sanitized" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

# Runs its arguments with the network cut off, where that can be done.
isolated() {
  if unshare --net true 2>/dev/null; then
    unshare --net bash -c 'ip link set lo up && "$@"' _ "$@"
  else
    echo "note: no private network namespace here; running on this machine's network" >&2
    "$@"
  fi
}

isolated ctest --test-dir "$build" --output-on-failure -j "$jobs"
echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  isolated ctest --test-dir "$sanitized" --output-on-failure -j "$jobs"
echo "== fuzzing"
isolated "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
