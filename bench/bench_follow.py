#!/usr/bin/env python3
"""Times `isoferry follow -distro all -now` against the runs it replaces.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_follow.py [--repeat N]'

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon and every
request stay on loopback, so it runs in a private network namespace. The
suite runs it once with --repeat 1 (ctest's e2e.bench_follow), for what it
checks, not for its figures.

The distributions are those `isoferry list` prints, each served as its
fixture in tests/distributions.json says (the world of the follow tests,
tests/e2e/fixture_world.py); while one has no fixture the run is skipped
(exit 77), naming it: e2e.test_fixtures fails for it. Those that ended
their torrents serve nothing: follow leaves them out.

The suite's intercepting proxy answers for every distribution's origin (its
row's origin and release index in src/distros/catalog.cpp): its release
index, its fixture's newest release, newer than the one the daemon holds,
and the pages, list or feed that add reads for that release. Where the daemon must fetch a torrent file, the same
proxy serves a small tracker-less torrent at exactly the address isoferry
composes. The proxy is the
only thing isoferry and the real loopback transmission-daemon reach, with
trust in the harness's test CA alone.

Before every timed run the daemon is emptied and seeded again with
tracker-less magnets of each distribution's older release, its fixture's
older torrents ("Rocky-9.4-x86_64-dvd", ...). Then, N times (default 5):

  (a) isoferry follow -distro all -now
  (b) for each distribution isoferry remove -distro NAME -relver OLD, then
      isoferry add -distro NAME -relver R: the remove first, as it would
      take the new torrents too for some (NixOS's are removed by their name
      alone, Linux Mint's 22 names its point release 22.1, Kali's 2025.1 its
      respin 2025.1c).

Each must leave the daemon holding the same torrents (the new releases'
only) before any figure is printed. Figures, as median and min-max: wall
time, isoferry's CPU time, TCP connections to the daemon's RPC port, TLS
tunnels through the proxy (CONNECT requests) of isoferry and of the daemon,
isoferry's page requests, and the daemon's torrent-file fetches. Asserts no
timing. Most of the wall time is the daemon's: it answers a torrent-add of
an address only once it has fetched the file, and both variants make it
fetch the same files.
"""

import argparse
import hashlib
import os
import resource
import statistics
import sys
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e import fixture_world  # noqa: E402
from e2e.fixtures import covered, uncovered  # noqa: E402
from e2e.harness import LoopbackWorld, log_messages, run  # noqa: E402
from e2e.test_add_latest import HTML  # noqa: E402
from support import torrent  # noqa: E402
from support.http_fixture import Answer  # noqa: E402
from support.tcp_relay import RpcConnectionCounter  # noqa: E402

SKIPPED = 77  # the exit status ctest takes for a skipped run
AGENT = "isoferry"  # the binary's User-Agent; the daemon sends its own
TORRENT_TYPE = [("Content-Type", "application/x-bittorrent")]


@dataclass
class Distribution:
    """One distribution of the fixture: the release it is followed to, the
    one the daemon holds before, and the torrent names of each."""
    word: str
    new: str
    old: str
    new_names: list = field(default_factory=list)
    old_names: list = field(default_factory=list)


class Fixture:
    """Every distribution's index, pages and torrents, served by `routes`."""

    def __init__(self, routes, files):
        self.routes, self.files = routes, files
        os.makedirs(files, exist_ok=True)
        self.distributions = []
        self.hosts = set()  # every host served
        self.served_files = set()  # the names of the torrent files served

    def page(self, host, path, body, content_type=HTML):
        self.hosts.add(host)
        self.routes.add(path, Answer(200, headers=content_type, body=body), host=host)

    def torrent_file(self, host, path, name):
        """A small tracker-less torrent named `name` at `path`; its data is
        nowhere on disk, so it stays incomplete."""
        out = os.path.join(self.files, hashlib.sha1(path.encode()).hexdigest() + ".torrent")
        torrent.make_torrent(out, name, name.encode() * 500)
        self.hosts.add(host)
        self.served_files.add(name)
        self.routes.add_file(path, out, host=host, headers=TORRENT_TYPE)
        return name

    def distribution(self, word, new, old, new_names, old_names):
        self.distributions.append(Distribution(word, new, old, list(new_names), list(old_names)))

    def torrent_files(self):
        """How many torrent files the daemon fetches: those of the new
        releases (a page may link more, which are served but not taken)."""
        return sum(n in self.served_files for d in self.distributions for n in d.new_names)

    def build(self):
        """Serves every distribution that still publishes torrents, in the
        order of `list`; returns them."""
        for word, fixture in covered():
            if fixture.newest is not None:
                new_names = fixture_world.serve(fixture, self.page, self.torrent_file)
                self.distribution(word, fixture.newest, fixture.older, new_names,
                                  fixture.older_torrents)
        return self.distributions


def magnet(name):
    """A tracker-less magnet link whose made-up hash follows from the name."""
    return torrent.magnet(hashlib.sha1(b"isoferry bench " + name.encode()).hexdigest(), name)


def follow_runs(_distributions):
    """The one run that does it all."""
    return [["follow", "-distro", "all", "-now"]]


def separate_runs(distributions):
    """remove of the old release, then add of the new one, for each
    distribution: a remove after the add would take the new release's
    torrents too where the old release names them (see the top)."""
    runs = []
    for d in distributions:
        runs += [["remove", "-distro", d.word, "-relver", d.old],
                 ["add", "-distro", d.word, "-relver", d.new]]
    return runs


@dataclass
class Measured:
    wall: float
    cpu: float  # isoferry's user and system time, every run's together
    connections: int
    tunnels: int  # isoferry's CONNECTs
    daemon_tunnels: int
    pages: int  # isoferry's requests through a tunnel
    daemon_fetches: int
    held: list
    logs: list


def reset(daemon, distributions):
    """An empty daemon holding only the previous releases' magnets."""
    daemon.remove_all()
    for d in distributions:
        for name in d.old_names:
            daemon.add_magnet(magnet(name))
    held = sorted(t["name"] for t in daemon.torrents())
    expected = sorted(n for d in distributions for n in d.old_names)
    if held != expected:
        raise RuntimeError("the daemon was not reset: it holds %r" % held)


def split_by_agent(requests):
    """(isoferry's, the daemon's) requests. A request is isoferry's when it
    carries isoferry's agent; a CONNECT without an agent is the tunnel of
    whoever sent the first request through it."""
    first_agent = {}
    for r in requests:
        if r.method != "CONNECT":
            first_agent.setdefault(r.conn, r.header("User-Agent"))
    mine, theirs = [], []
    for r in requests:
        agent = r.header("User-Agent") or first_agent.get(r.conn)
        (mine if agent == AGENT else theirs).append(r)
    return mine, theirs


def measure(world, commands):
    """Runs the commands in turn through a connection-counting relay:
    (Measured, None), or (None, (args, rc, stdout, stderr)) of the first run
    that fails."""
    mark = world.mark()
    logs = []
    with RpcConnectionCounter(world.daemon.port) as relay:
        env = world.binary_env(TX_RPC_PORT=str(relay.port))
        # The runs are the only children that end meanwhile.
        children = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.monotonic()
        for args in commands:
            code, out, err = run(args, env)
            if code != 0 or out:
                return None, (args, code, out, err)
            logs += log_messages(err)
        wall = time.monotonic() - started
        ended = resource.getrusage(resource.RUSAGE_CHILDREN)
        connections = relay.connections
    mine, theirs = split_by_agent(world.proxy.log.requests[mark:])
    held = sorted(t["name"] for t in world.daemon.torrents())
    return Measured(
        wall=wall, connections=connections,
        cpu=(ended.ru_utime - children.ru_utime) + (ended.ru_stime - children.ru_stime),
        tunnels=sum(r.method == "CONNECT" for r in mine),
        daemon_tunnels=sum(r.method == "CONNECT" for r in theirs),
        pages=sum(r.method != "CONNECT" for r in mine),
        daemon_fetches=sum(r.method != "CONNECT" for r in theirs),
        held=held, logs=logs), None


def follow_log_problems(logs, distributions):
    """What a follow run's log says that the fixture did not mean."""
    problems = []
    for d in distributions:
        line = ("%s: latest release is %s" % (d.word, d.new)).encode()
        if line not in logs:
            problems.append("no %r" % line)
    removed = sorted(m.removesuffix(b" removed").decode() for m in logs if m.endswith(b" removed"))
    if removed != sorted(n for d in distributions for n in d.old_names):
        problems.append("removed %r" % removed)
    return problems


def spread(values, form):
    return "%s (%s-%s)" % (form % statistics.median(values), form % min(values), form % max(values))


FIGURES = [("wall time [s]", "wall", "%.3f"),
           ("CPU time of isoferry [s]", "cpu", "%.3f"),
           ("daemon connections", "connections", "%g"),
           ("TLS tunnels of isoferry", "tunnels", "%g"),
           ("page requests of isoferry", "pages", "%g"),
           ("TLS tunnels of the daemon", "daemon_tunnels", "%g"),
           ("torrent fetches of the daemon", "daemon_fetches", "%g")]


def fixtures_missing():
    """Whether a distribution has no fixture yet, which it names."""
    missing = uncovered()
    if missing:
        print("skipped: no fixture for %s in tests/distributions.json" % ", ".join(missing),
              file=sys.stderr)
    return bool(missing)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args(argv)
    if fixtures_missing():
        return SKIPPED
    with LoopbackWorld() as world:
        fixture = Fixture(world.routes, os.path.join(world.tmp, "torrents"))
        distributions = fixture.build()
        variants = [("(a) follow -distro all -now", follow_runs),
                    ("(b) %d add + %d remove runs" % (len(distributions), len(distributions)),
                     separate_runs)]
        results = {label: [] for label, _ in variants}
        # The proxy's certificates are made before the clock runs (each one
        # costs two openssl runs).
        for host in fixture.hosts:
            world.ca.cert_for(host)
        expected = sorted(n for d in distributions for n in d.new_names)
        for repetition in range(args.repeat):
            for label, commands in variants:
                reset(world.daemon, distributions)
                measured, failure = measure(world, commands(distributions))
                if failure is not None:
                    run_args, code, out, err = failure
                    print("%s, repetition %d: isoferry %s ended with rc %d; stdout %r, "
                          "stderr tail %r" % (label, repetition + 1, " ".join(run_args), code,
                                              out[-300:], err[-1500:]), file=sys.stderr)
                    return 1
                results[label].append(measured)
            (follow, separate) = (results[label][-1] for label, _ in variants)
            problems = follow_log_problems(follow.logs, distributions)
            if follow.held != separate.held:
                problems.append("the two leave different torrents:\n  follow %r\n  runs   %r"
                                % (follow.held, separate.held))
            if follow.held != expected:
                problems.append("follow leaves %r, not %r" % (follow.held, expected))
            if problems:
                print("repetition %d: %s" % (repetition + 1, "; ".join(problems)), file=sys.stderr)
                return 1

    seeded = sum(len(d.old_names) for d in distributions)
    print("%d distributions, %d repetitions; before each run the daemon holds %d torrents "
          "of the previous releases" % (len(distributions), args.repeat, seeded))
    print("each run adds the %d torrents of the new releases (%d magnets, %d torrent files "
          "the daemon fetches) and removes the %d old ones"
          % (len(expected), len(expected) - fixture.torrent_files(), fixture.torrent_files(),
             seeded))
    print("releases: " + ", ".join("%s %s->%s" % (d.word, d.old, d.new) for d in distributions))
    print("figures: median (min-max)")
    width = max(len(name) for name, _, _ in FIGURES)
    for label, _ in variants:
        print(label)
        for name, attribute, form in FIGURES:
            values = [getattr(m, attribute) for m in results[label]]
            print("  %-*s  %s" % (width, name, spread(values, form)))
    print("both leave the daemon holding the same %d torrents in every repetition" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
