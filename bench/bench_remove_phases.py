#!/usr/bin/env python3
"""Where the time of one removal goes, isoferry beside the floor, phase by phase.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_remove_phases.py [--repeat N]'

(or bench/run.sh remove_phases). The daemon is the suite's generation of
ISOFERRY_DAEMON_GENERATION, seeded as bench_vs_remote.py seeds it (1,000
Rocky 8.9 magnets of 2,000, or --seeded N), its RPC on 127.0.0.1. Each run,
straight to the daemon's port, is traced by strace with a seccomp filter
that stops the process only at the traced calls (execve, connect, sendto,
recvfrom, exit_group), so the rest of it runs at full speed:

  (a) isoferry remove -distro rocky -relver 8
  (c) the floor of bench_vs_remote.py, in a Python process of its own:
      torrent-get of id, name and hashString, one torrent-remove.

The phases, median of N runs (default 9) in ms, from the calls' times:
start (exec to the daemon's connect; the floor's counts Python's start, not
comparable), handshake (connect to the listing's request: the session-id
refusal), daemon's listing (request to first byte), reading (first to last
byte), own turn (last byte of the listing to the removal's request: the
listing read and the removal written), daemon's removal (request to
answer), after (answer to exit). Each run must remove what it should
before a figure is printed. Asserts no timing.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_vs_remote as vs  # noqa: E402
from e2e.harness import BINARY, PATH  # noqa: E402

TRACED = "execve,connect,sendto,recvfrom,exit_group"
PHASES = ["start", "handshake", "daemon's listing", "reading", "own turn", "daemon's removal",
          "after"]
FLOOR = r'''
import sys
sys.path.insert(0, sys.argv[4])
import bench_vs_remote as vs
with vs.RpcSession(int(sys.argv[1]), sys.argv[2], sys.argv[3], offered=True) as rpc:
    got = rpc.call("torrent-get", {"fields": ["id", "name", "hashString"]})["torrents"]
    hashes = [t[rpc.spelled("hashString")] for t in got if vs.REMOVED_NAME.match(t["name"])]
    rpc.call("torrent-remove", {"ids": hashes, "delete-local-data": True})
'''
SKIPPED = 77  # the exit status ctest takes for a skipped run
CALL = re.compile(r"\d+\s+(\d+\.\d+) (\w+)\((\d*)(.*)")


def phases(trace):
    """{phase: seconds} of one trace: the exchanges on the last TCP
    connection the run opened, the 409 first, then listing and removal."""
    calls = [(float(m.group(1)), m.group(2), m.group(3), m.group(4))
             for m in map(CALL.match, open(trace)) if m]
    began = next(t for t, name, _, _ in calls if name == "execve")
    connected, socket = [(t, fd) for t, name, fd, rest in calls
                         if name == "connect" and "AF_INET" in rest][-1]
    on_it = [(t, name) for t, name, fd, _ in calls if fd == socket and t >= connected]
    sends = [t for t, name in on_it if name == "sendto"]
    if len(sends) != 3:
        raise RuntimeError("%s: %d requests, not 3" % (trace, len(sends)))
    _, listing, removal = sends
    reads = [t for t, name in on_it if name == "recvfrom" and listing < t < removal]
    answer = next(t for t, name in on_it if name == "recvfrom" and t > removal)
    ended = next(t for t, name, _, _ in calls if name == "exit_group")
    return dict(zip(PHASES, [connected - began, listing - connected, reads[0] - listing,
                             reads[-1] - reads[0], removal - reads[-1], answer - removal,
                             ended - answer]))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--seeded", type=int, default=vs.SEEDED)
    args = parser.parse_args(argv)
    if shutil.which("strace") is None:
        print("skipped: no strace on PATH", file=sys.stderr)
        return SKIPPED
    seeded, matching = vs.rocky_names(args.seeded)
    kept = sorted((n, vs.made_up_hash(n)) for n in seeded if not vs.REMOVED_NAME.match(n))
    here = os.path.dirname(os.path.abspath(__file__))
    figures = {"(a) isoferry": [], "(c) floor": []}
    with vs.LoopbackWorld() as world, tempfile.TemporaryDirectory() as scratch:
        bench = vs.Bench(world)
        daemon = world.daemon
        version = bench.control.call("session-get", {}).get("version", "?")
        # A sanitized build's leak check cannot run under a tracer, and
        # would fail the run at its end: it is left out here.
        runs = {"(a) isoferry": ([BINARY, "remove", "-distro", "rocky", "-relver", "8"],
                                 {"PATH": PATH, "ASAN_OPTIONS": ":".join(
                                     filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                   "detect_leaks=0"])),
                                  **world.binary_env(TX_RPC_PORT=str(daemon.port))}),
                "(c) floor": ([sys.executable, "-c", FLOOR, str(daemon.port), daemon.username,
                               daemon.password, here], {"PATH": PATH})}
        try:
            for repetition in range(args.repeat):
                for label, (command, env) in runs.items():
                    bench.seed(seeded)
                    time.sleep(vs.RESET_PAUSE)
                    trace = os.path.join(scratch, "trace")
                    done = subprocess.run(["strace", "--seccomp-bpf", "-f", "-ttt", "-e",
                                           "trace=" + TRACED, "-o", trace, *command], env=env,
                                          stdin=subprocess.DEVNULL, capture_output=True,
                                          timeout=vs.RUN_TIMEOUT)
                    if done.returncode != 0 or bench.settled(kept) != kept:
                        print("%s, repetition %d: rc %d, stderr tail %r"
                              % (label, repetition + 1, done.returncode, done.stderr[-500:]),
                              file=sys.stderr)
                        return 1
                    figures[label].append(phases(trace))
        finally:
            bench.close()
    print("transmission-daemon %s; remove %d of %d torrents, straight to its port; "
          "median of %d runs, in ms" % (version, len(matching), args.seeded, args.repeat))
    width = max(len(p) for p in PHASES)
    print("  %-*s  %12s  %12s" % (width, "", *figures))
    for phase in PHASES + ["whole run"]:
        cells = [statistics.median(sum(f.values()) if phase == "whole run" else f[phase]
                                   for f in runs) * 1e3 for runs in figures.values()]
        print("  %-*s  %12.1f  %12.1f" % (width, phase, *cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
