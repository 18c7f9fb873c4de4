#!/usr/bin/env python3
"""Peak memory of the daemon's listing in status, remove and follow, for
torrent-get answers as large as the answer bound lets through.

    bench/run.sh listing_memory [--only SHAPE]

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon is a scripted
fake on 127.0.0.1 (tests/support/fake_daemon.py); follow's index page comes
through the suite's intercepting proxy. Everything stays on loopback, so it
runs in a private network namespace.

Each shape is an answer's "torrents" list whose body stays just under the
32 MiB bound on a daemon answer; the fake sends it gzip-compressed, as the
binary's Accept-Encoding allows (the figures show the header it sent and
the bytes on the wire):

  empty     {},{},... : eleven million torrents of nothing
  listed    100,000 Debian torrents (--listed N) with a name and a hash
            each, the names long enough to fill the bound: the most a
            listing keeps
  one-name  one Debian torrent whose name is the whole bound of no-break
            spaces, which every output escapes

Each shape is served to

  status, status -json, status -distro debian (-json)
  remove -distro debian
  follow -distro almalinux -now  (its four adds and their labels answered, then the listing)

and each run is measured by GNU time (/usr/bin/time -f %M: the peak
resident set of the binary alone). Prints the exit status, the first line
of standard error and the peak; asserts nothing.
"""

import argparse
import gzip
import hashlib
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e.harness import BINARY, PATH  # noqa: E402
from e2e.test_add_latest import listing  # noqa: E402
from e2e.test_faults import fake_daemon_env  # noqa: E402
from e2e.test_follow_faults import LABELLED, ALMA_ADDS, ALMA_INDEX, ALMALINUX, added  # noqa: E402
from e2e.test_hostile_json import (ANSWER_BOUND, bound_filling_entries,  # noqa: E402
                                   listing_body, tagged_listing)
from support.fake_daemon import FakeDaemon  # noqa: E402
from support.http_fixture import Answer, Routes  # noqa: E402
from support.intercept_proxy import InterceptProxy  # noqa: E402
from support.tls import TestCA  # noqa: E402

GNU_TIME = "/usr/bin/time"
RUN_TIMEOUT = 600.0
ROOM = ANSWER_BOUND - len(listing_body(2 ** 63, "")) - 16


def listed_torrents(count):
    shape = '{"id":%d,"name":"debian-12.5.0-%s","hashString":"%s","percentDone":1,"labels":[]}'
    each = ROOM // count - len(shape % (count, "%08d" % count, "0" * 40)) - 1
    return ",".join(shape % (i, "%08d" % i + "x" * each, hashlib.sha1(b"%d" % i).hexdigest())
                    for i in range(count))


def one_long_name():
    return '{"id":1,"name":"debian-%s","hashString":"%s","labels":[]}' % (
        "\u00a0" * ((ROOM - 100) // 2), "0" * 40)


# follow reads each torrent's labels: an entry without them is garbled.
SHAPES = {"empty": lambda: bound_filling_entries('{"labels":[]}'), "listed": listed_torrents,
          "one-name": one_long_name}
LISTED_DEFAULT = 100_000
COMMANDS = [["status"], ["status", "-json"], ["status", "-distro", "debian"],
            ["status", "-distro", "debian", "-json"],
            ["remove", "-distro", "debian"], ["follow", "-distro", "almalinux", "-now"]]


def measured(args, env):
    """(rc, stderr, peak RSS in KiB, seconds) of one run under GNU time."""
    with tempfile.NamedTemporaryFile("r") as figures:
        started = time.monotonic()
        done = subprocess.run([GNU_TIME, "-f", "%M", "-o", figures.name, BINARY, *args],
                              env={"PATH": PATH, **env}, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=RUN_TIMEOUT)
        elapsed = time.monotonic() - started
        lines = figures.read().split()
    return done.returncode, done.stderr, int(lines[-1]) if lines else -1, elapsed


def first_message(stderr):
    line = stderr.split(b"\n", 1)[0].decode(errors="replace")
    line = line[20:] if line[:4].isdigit() else line  # the log line's date and time
    return line if len(line) <= 150 else line[:147] + "..."


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", choices=sorted(SHAPES))
    parser.add_argument("--listed", type=int, default=LISTED_DEFAULT,
                        help="torrents of the listed shape (default %(default)s)")
    options = parser.parse_args(argv)
    with tempfile.TemporaryDirectory(prefix="isoferry-bench-") as tmp:
        ca = TestCA(os.path.join(tmp, "ca"))
        routes = Routes()
        routes.add(ALMA_INDEX, Answer(200, headers=[("Content-Type", "text/html")],
                                      body=listing(ALMA_INDEX, ["9.2/", "9.3/"])),
                   host=ALMALINUX)
        proxy = InterceptProxy(ca, routes).start()
        try:
            for name, make in SHAPES.items():
                if options.only and name != options.only:
                    continue
                torrents = make(options.listed) if make is listed_torrents else make()
                body = listing_body(2 ** 62, torrents).encode()
                print("%s: an answer of %d bytes, %d gzip-compressed"
                      % (name, len(body), len(gzip.compress(body))), flush=True)
                for args in COMMANDS:
                    step = tagged_listing(torrents)
                    steps = ([added(n) for _, n in ALMA_ADDS] + [LABELLED]
                             if args[0] == "follow" else [])
                    with FakeDaemon(steps + [step]) as fake:
                        step.daemon = fake
                        env = fake_daemon_env(fake.port)
                        env.update(proxy.environment())
                        code, err, peak, elapsed = measured(args, env)
                        listing_request = next((r for r in fake.requests
                                                if (r["json"] or {}).get("method")
                                                == "torrent-get"), None)
                        methods = [(r["json"] or {}).get("method") for r in fake.requests]
                    accepted = ""
                    if listing_request is not None:
                        accepted = next((v for n, v in listing_request["headers"]
                                         if n.lower() == "accept-encoding"), "")
                    print("  %-40s rc %s  peak %7.1f MiB  %5.1f s  Accept-Encoding: %s  "
                          "sent: %s\n      %s"
                          % (" ".join(args), code, peak / 1024, elapsed, accepted or "-",
                             ",".join(methods), first_message(err)), flush=True)
        finally:
            proxy.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
