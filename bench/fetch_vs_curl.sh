#!/usr/bin/env bash
# Four sequential fetches from one loopback HTTPS host: one isoferry process
# (one pooled connection) against four fresh curl processes, side by side.
# Usage: bench/fetch_vs_curl.sh BUILD_DIR   (a build with the tests or the benchmarks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT

echo '[{"path": "/page", "body": "index page"}]' >"$work/routes.json"
python3 "$root/tests/support/serve.py" https --ca-dir "$work/ca" --routes "$work/routes.json" \
  --port-file "$work/port" --log "$work/log" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
url="https://localhost:$(cat "$work/port")/page"
export SSL_CERT_FILE="$work/ca/ca.pem" NO_PROXY='*'

for round in 1 2 3; do
  one=$( { /usr/bin/time -f %e "$build/bench_fetch" "$url" "$url" "$url" "$url" >/dev/null; } 2>&1)
  four=$( { /usr/bin/time -f %e bash -c 'for i in 1 2 3 4; do curl -s --cacert "$SSL_CERT_FILE" "$0" >/dev/null; done' "$url"; } 2>&1)
  echo "round $round: one process, 4 fetches: ${one} s; 4 curl processes: ${four} s"
done
echo "connections the server saw: $(grep -c '"event": "connection"' "$work/log")"
