#!/usr/bin/env python3
"""Times `isoferry check -distro all` against the fetches it must make.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_check.py [--repeat N]'

(or bench/run.sh check). It serves the loopback world of bench_follow.py:
every distribution's index, pages and torrent files as its fixture in
tests/distributions.json says, through the suite's intercepting proxy, with
trust in the harness's test CA alone. check asks the daemon nothing. The
binary is ISOFERRY_BIN's (default build/isoferry); the floor is
ISOFERRY_BENCH_FETCH's (default build/bench_fetch, built with the tests
from bench/fetch_bench.cpp).

N times (default 5), each repetition starting with the other variant:

  (a) isoferry check -distro all
  (b) the floor: bench_fetch, one process of the same libcurl setup, given
      every address that (a)'s first run fetched, in the same order, and
      reading each body whole: the fetches alone, with no parse, no walk
      and no report.

Before any figure is printed, every run of (a) must print the same report
and fetch the same addresses, and every run of (b) must fetch those. The
figures: median (min-max) of wall time, CPU time, TLS tunnels and page
requests; the ratio (a)/(b) within each repetition. Asserts no timing.
"""

import argparse
import os
import resource
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from bench_follow import SKIPPED, Fixture, fixtures_missing, spread  # noqa: E402
from e2e.harness import BINARY, PATH, LoopbackWorld  # noqa: E402
from timed_run import communicate_bounded  # noqa: E402

FETCHER = os.environ.get("ISOFERRY_BENCH_FETCH") or os.path.join(
    os.path.dirname(BINARY), "bench_fetch")
RUN_TIMEOUT = 120.0


def timed(world, args):
    """(wall, cpu, rc, stdout, stderr, [(method, address)] it requested)."""
    mark = world.mark()
    env = {"PATH": PATH, **world.binary_env()}
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out, err = communicate_bounded(proc, RUN_TIMEOUT)
    wall = time.monotonic() - started
    ended = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (ended.ru_utime - children.ru_utime) + (ended.ru_stime - children.ru_stime)
    requests = [(r.method, r.target if r.method == "CONNECT" else
                 "%s://%s%s" % ("https" if r.tls else "http", r.host, r.path))
                for r in world.proxy.log.requests[mark:]]
    return wall, cpu, proc.returncode, out, err, requests


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args(argv)
    if fixtures_missing():
        return SKIPPED
    for program in (BINARY, FETCHER):
        if not os.access(program, os.X_OK):
            print("no %s: build isoferry with its tests (or set ISOFERRY_BIN and "
                  "ISOFERRY_BENCH_FETCH)" % program, file=sys.stderr)
            return 2
    with LoopbackWorld() as world:
        fixture = Fixture(world.routes, os.path.join(world.tmp, "torrents"))
        fixture.build()
        # The proxy's certificates are made before the clock runs.
        for host in fixture.hosts:
            world.ca.cert_for(host)
        check = [BINARY, "check", "-distro", "all"]
        wall, cpu, code, report, err, requests = timed(world, check)
        if code != 0:
            print("check ended with rc %d; stderr tail %r" % (code, err[-1500:]), file=sys.stderr)
            return 1
        pages = [address for method, address in requests if method != "CONNECT"]
        floor = [FETCHER, *pages]
        variants = [("(a) isoferry check -distro all", check),
                    ("(b) floor: bench_fetch of the %d addresses (a) fetches" % len(pages), floor)]
        results = {label: [] for label, _ in variants}
        for repetition in range(args.repeat):
            turn = repetition % len(variants)
            for label, command in variants[turn:] + variants[:turn]:
                wall, cpu, code, out, err, requests = timed(world, command)
                fetched = [address for method, address in requests if method != "CONNECT"]
                wrong = code != 0 or fetched != pages or (command is check and out != report)
                if wrong:
                    print("%s, repetition %d: rc %d, %d of the %d addresses; stderr tail %r"
                          % (label, repetition + 1, code, len(fetched), len(pages),
                             err[-1500:]), file=sys.stderr)
                    return 1
                tunnels = sum(method == "CONNECT" for method, _ in requests)
                results[label].append((wall, cpu, tunnels, len(fetched)))

    print("%d distributions checked, %d pages and torrent files fetched, %d repetitions"
          % (len(fixture.distributions), len(pages), args.repeat))
    print("figures: median (min-max); the ratio within each repetition")
    for label, _ in variants:
        walls, cpus, tunnels, fetched = zip(*results[label])
        print("%s\n  wall [s] %s, CPU [s] %s, TLS tunnels %s, page requests %s"
              % (label, spread(walls, "%.3f"), spread(cpus, "%.3f"), spread(tunnels, "%g"),
                 spread(fetched, "%g")))
    (a, _), (b, _) = variants
    ratios = [x[0] / y[0] for x, y in zip(results[a], results[b])]
    print("(a)/(b) wall %s" % spread(ratios, "%.2f"))
    print("every run of (a) printed the same report and every run fetched the same addresses")
    return 0


if __name__ == "__main__":
    sys.exit(main())
