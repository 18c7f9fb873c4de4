#!/usr/bin/env python3
"""Times follow's retirement and remove over a daemon holding many older
torrents of one distribution.

    bench/run.sh retire [--older N ...]

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon is a scripted
fake on 127.0.0.1 (tests/support/fake_daemon.py); AlmaLinux's index page comes
through the suite's intercepting proxy. Everything stays on loopback, so it
runs in a private network namespace.

For each N (default 10,000 and 99,990) the listing holds N complete
torrents of AlmaLinux releases older than 9.3 and the four of 9.3, with the
fields and in the form (table or objects) that the binary asks for.
It is served to

  follow -distro almalinux -now  (its four adds and their labels answered,
                                  then the listing and the removal of the N)
  remove -distro almalinux       (the listing, then the removal of all N + 4)

each measured by GNU time (the binary's own peak resident set) and the wall
clock. Prints the exit status, the removal lines counted and the figures;
asserts nothing timed.
"""

import argparse
import hashlib
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from bench_listing_memory import measured  # noqa: E402
from e2e.harness import log_messages  # noqa: E402
from e2e.test_add_latest import listing  # noqa: E402
from e2e.test_faults import fake_daemon_env  # noqa: E402
from e2e.test_follow_faults import LABELLED, OK, ALMA_ADDS, ALMA_INDEX, ALMALINUX, added  # noqa: E402
from e2e.test_hostile_json import RawAnswerWithTag, listing_body  # noqa: E402
from support.fake_daemon import FakeDaemon  # noqa: E402
from support.http_fixture import Answer, Routes  # noqa: E402
from support.intercept_proxy import InterceptProxy  # noqa: E402
from support.tls import TestCA  # noqa: E402

SIZE = 147456


def older_name(i):
    """The i-th older release's torrent: 1.0 up to 5.19999, all before 9.3."""
    return "AlmaLinux-%d.%d-x86_64" % (1 + i // 20000, i % 20000)


def torrent(i, name):
    """A complete, seeding torrent, by legacy field name."""
    return {"id": i, "name": name, "hashString": hashlib.sha1(name.encode()).hexdigest(),
            "percentDone": 1, "labels": [], "status": 6, "error": 0, "errorString": "",
            "leftUntilDone": 0, "sizeWhenDone": SIZE, "totalSize": SIZE,
            "downloadDir": "/srv/torrents"}


class Listing(RawAnswerWithTag):
    """The listing of N older torrents and 9.3's four, with the fields the
    request asks for, in the form it asks for (the binary as built decides
    both)."""

    def __init__(self, older):
        names = [older_name(i) for i in range(older)] + [n for _, n in ALMA_ADDS]
        self.torrents = [torrent(i, n) for i, n in enumerate(names)]
        super().__init__(self.body)
        self["gzip"] = True

    def body(self, tag):
        asked = self.daemon.requests[-1]["json"]["arguments"]
        fields = asked["fields"]
        if asked.get("format") == "table":
            rows = [fields] + [[t[f] for f in fields] for t in self.torrents]
        else:
            rows = [{f: t[f] for f in fields} for t in self.torrents]
        return listing_body(tag, ",".join(json.dumps(r, separators=(",", ":")) for r in rows))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--older", type=int, nargs="+", default=[10_000, 99_990])
    options = parser.parse_args(argv)
    with tempfile.TemporaryDirectory(prefix="isoferry-bench-") as tmp:
        routes = Routes()
        routes.add(ALMA_INDEX, Answer(200, headers=[("Content-Type", "text/html")],
                                      body=listing(ALMA_INDEX, ["9.2/", "9.3/"])),
                   host=ALMALINUX)
        proxy = InterceptProxy(TestCA(os.path.join(tmp, "ca")), routes).start()
        try:
            for older in options.older:
                for args, before in ((["follow", "-distro", "almalinux", "-now"],
                                      [added(n) for _, n in ALMA_ADDS] + [LABELLED]),
                                     (["remove", "-distro", "almalinux"], [])):
                    step = Listing(older)
                    with FakeDaemon(before + [step, OK, OK]) as fake:
                        step.daemon = fake
                        env = fake_daemon_env(fake.port)
                        env.update(proxy.environment())
                        code, err, peak, elapsed = measured(args, env)
                    gone = sum(m.endswith(b" removed") for m in log_messages(err))
                    print("%6d older  %-32s rc %d  %6d removed  %6.2f s  peak %6.1f MiB"
                          % (older, " ".join(args), code, gone, elapsed, peak / 1024),
                          flush=True)
        finally:
            proxy.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
