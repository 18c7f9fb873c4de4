#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite through ctest.
# The suite runs inside a private network namespace with only a loopback
# interface where the machine allows it, so nothing can leave the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

suite='ctest --test-dir "$1" --output-on-failure -j "$2"'
if unshare --net true 2>/dev/null; then
  exec unshare --net bash -c "ip link set lo up && $suite" _ "$build" "$(nproc)"
fi
echo "note: no private network namespace here; the suite runs on this machine's network" >&2
exec bash -c "$suite" _ "$build" "$(nproc)"
