#!/bin/sh
# Runs one of the Python benchmarks of bench/ in a private network namespace
# whose only interface is loopback, up:
#
#   bench/run.sh                          bench_vs_remote.py
#   bench/run.sh vs_remote --repeat 9     bench_vs_remote.py --repeat 9
#   bench/run.sh remove --torrents 4000   bench_remove.py --torrents 4000
#   bench/run.sh follow                   bench_follow.py
#   bench/run.sh growth                   bench_growth.py (instant daemon)
#   bench/run.sh check                    bench_check.py
#   bench/run.sh vs_remote --only remove --seeded 20000
#
# unshare --net needs root (or an unprivileged user namespace). The binary
# is ISOFERRY_BIN's, by default build/isoferry of this tree.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=${1:-vs_remote}
[ $# -gt 0 ] && shift
script="$here/bench_$name.py"
if [ ! -f "$script" ]; then
  echo "run.sh: no $script" >&2
  exit 2
fi
exec unshare --net sh -c 'ip link set lo up && exec python3 "$0" "$@"' "$script" "$@"
