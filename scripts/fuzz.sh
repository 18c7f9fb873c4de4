#!/usr/bin/env bash
# Builds the fuzz targets (the root build with ISOFERRY_FUZZ=ON) with clang's
# libFuzzer and the address and undefined-behaviour sanitizers, and runs each
# for SECONDS (default 30), all at once; BUILD_JOBS bounds the build's jobs.
# Seeds come from fuzz/corpus/; what a run finds new is kept in the build
# folder, never in the tree. Any crash, leak, hang or sanitizer report fails
# the script; its input is left in build-fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-30}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

jobs="${BUILD_JOBS:-$(nproc)}"

# The root build with its fuzz option: the same sources and settings, built
# with clang's libFuzzer and the sanitizers; the tests are not part of it.
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOFERRY_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target isoferry_fuzz >/dev/null

mkdir -p "$build/artifacts"
pids=()
names=()
for seeds in "$root"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  "$build/fuzz_$name" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$build/artifacts/$name-" \
    >"$build/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -oE '^#[0-9]+' "$build/${names[$i]}.log" | tail -n 1 | tr -d '#')
    echo "fuzz ${names[$i]}: ${runs:-0} runs in ${seconds} s, nothing found"
  else
    echo "fuzz ${names[$i]}: FAILED, see $build/${names[$i]}.log" >&2
    tail -n 30 "$build/${names[$i]}.log" >&2
    failed=1
  fi
done
exit "$failed"
