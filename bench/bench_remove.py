#!/usr/bin/env python3
"""Times one `isoferry remove` against a real daemon holding many torrents.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_remove.py [--torrents N]'

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon and every
request stay on loopback, so it runs in a private network namespace.

Seeds N tracker-less magnets (default 2,000), half of them Rocky 8.9 and
half Rocky 9.3, then times `remove -distro rocky -relver 8`, which must
remove exactly the first half. Prints the figures; asserts no timing.
"""

import argparse
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e.harness import LoopbackWorld, log_messages, run  # noqa: E402
from support import torrent  # noqa: E402
from support.tcp_relay import RpcConnectionCounter  # noqa: E402


def seed(daemon, count):
    """count magnets: even indexes match release 8, odd ones do not."""
    matching = []
    for i in range(count):
        release = "8.9" if i % 2 == 0 else "9.3"
        # The zero-padded suffix always puts a digit before any 8 in it.
        name = "Rocky-%s-x86_64-dvd-%05d" % (release, i)
        info_hash = hashlib.sha1(name.encode()).hexdigest()
        daemon.add_magnet(torrent.magnet(info_hash, name))
        if i % 2 == 0:
            matching.append(name)
    return matching


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--torrents", type=int, default=2000)
    args = parser.parse_args(argv)
    with LoopbackWorld() as world:
        started = time.monotonic()
        matching = seed(world.daemon, args.torrents)
        seeded_in = time.monotonic() - started
        with RpcConnectionCounter(world.daemon.port) as relay:
            env = world.binary_env(TX_RPC_PORT=str(relay.port))
            started = time.monotonic()
            code, out, err = run(["remove", "-distro", "rocky", "-relver", "8"], env)
            elapsed = time.monotonic() - started
            connections = relay.connections
        left = [t["name"] for t in world.daemon.torrents()]
    removed = sorted(m.removesuffix(b" removed").decode() for m in log_messages(err))
    ok = (code == 0 and out == b"" and removed == sorted(matching)
          and len(left) == args.torrents - len(matching)
          and not set(left) & set(matching))
    print("seeded %d magnets in %.1f s" % (args.torrents, seeded_in))
    print("remove -distro rocky -relver 8: %.3f s wall, %d removed, %d left, "
          "%d TCP connection(s) to the RPC port, rc %d"
          % (elapsed, len(removed), len(left), connections, code))
    if not ok:
        print("unexpected outcome; stderr tail: %r" % err[-500:], file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
