#!/usr/bin/env python3
"""Times `isoferry follow -distro all -now` against the runs it replaces.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_follow.py [--repeat N]'

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon and every
request stay on loopback, so it runs in a private network namespace. The
suite runs it once with --repeat 1 (ctest's e2e.bench_follow), for what it
checks, not for its figures.

The distributions are those `isoferry list` prints; each has its method in
Fixture below, and one without fails the run, naming it. Those that ended
their torrents serve nothing: follow leaves them out.

The suite's intercepting proxy answers for every distribution's origin (its
row's origin and release index in src/distros/catalog.cpp): its release
index, one release newer than the one the daemon holds, and the pages, list or feed that add
reads for that release. Where the daemon must fetch a torrent file, the same
proxy serves a small tracker-less torrent at exactly the address isoferry
composes. The proxy is the
only thing isoferry and the real loopback transmission-daemon reach, with
trust in the harness's test CA alone.

Before every timed run the daemon is emptied and seeded again with
tracker-less magnets of each distribution's previous release
("Rocky-9.4-x86_64-dvd", ...). Then, N times (default 5):

  (a) isoferry follow -distro all -now
  (b) for each distribution isoferry add -distro NAME -relver R, then
      isoferry remove -distro NAME -relver OLD; the remove comes first
      where it would take the new torrents too: NixOS's are removed by
      their name alone, and Linux Mint's 22 names its point release 22.1.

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
import json
import os
import resource
import statistics
import sys
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e import cdimage_pages, mint_pages, opensuse_pages, raspios_pages  # noqa: E402
from e2e.distributions import listed_rows  # noqa: E402
from e2e.test_add_archlinux import (ARCHLINUX, LIST_PATH, release,  # noqa: E402
                                    release_list, torrent_path)
from e2e.harness import LoopbackWorld, log_messages, run  # noqa: E402
from e2e.test_add_latest import (DEBIAN, FEDORA, GITHUB_API, HTML,  # noqa: E402
                                 ROCKY, ROCKY_ARCHS, listing)
from e2e.test_add_lists import DOWNLOADS, FEED_PATH  # noqa: E402
from e2e.test_add_scraped import KALI, NETBSD, PARROT, QUBES  # noqa: E402
from e2e.test_faults import DEBIAN_ARCHS  # noqa: E402
from e2e import ubuntu_pages  # noqa: E402
from support import torrent  # noqa: E402
from support.http_fixture import Answer  # noqa: E402
from support.tcp_relay import RpcConnectionCounter  # noqa: E402

# The origins the suite names nowhere else, as in the catalog rows of src/distros/catalog.cpp.
ALMALINUX = "repo.almalinux.org"
DEVUAN = "files.devuan.org"

ALMA_ARCHS = ("aarch64", "ppc64le", "s390x", "x86_64")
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

    def newest(self, word, old, serve_newest):
        """A distribution served by its pages module in tests/e2e, whose
        older release is `old`."""
        new, new_names, old_names = serve_newest(self.page, self.torrent_file)
        self.distribution(word, new, old, new_names, old_names)

    def build(self):
        """Serves every distribution, in the order of `list`; returns them."""
        def flavour(word):
            return lambda page, torrent: cdimage_pages.serve_newest(word, page, torrent)
        methods = {"almalinux": self.almalinux, "archlinux": self.archlinux,
                   "debian": self.debian, "devuan": self.devuan,
                   # Ended their torrents: follow -distro all leaves them out.
                   "freebsd": lambda: None, "tails": lambda: None,
                   "fedora": self.fedora, "kali": self.kali,
                   "kubuntu": lambda: self.newest("kubuntu", "24.04.1", flavour("kubuntu")),
                   "linuxmint": lambda: self.newest("linuxmint", "22",
                                                    mint_pages.serve_newest_linuxmint),
                   "lmde": lambda: self.newest("lmde", "5", mint_pages.serve_newest_lmde),
                   "netbsd": self.netbsd, "nixos": self.nixos,
                   "opensuse": lambda: self.newest("opensuse", "15.6",
                                                   opensuse_pages.serve_newest),
                   "parrot": self.parrot, "qubes": self.qubes,
                   "raspios": lambda: self.newest("raspios", "2024-11-19",
                                                  raspios_pages.serve_newest),
                   "rocky": self.rocky, "ubuntu": self.ubuntu,
                   "xubuntu": lambda: self.newest("xubuntu", "24.04.1", flavour("xubuntu"))}
        for _, serve in listed_rows(methods, "bench fixtures"):
            serve()
        return self.distributions

    # --- one method a distribution

    def almalinux(self):
        self.page(ALMALINUX, "/almalinux/", listing("/almalinux/", [
            "8/", "8.10/", "9/", "9.4/", "9.5/", "RPM-GPG-KEY-AlmaLinux-9"]))
        new = [self.torrent_file(ALMALINUX,
                                 "/almalinux/9.5/isos/%s/AlmaLinux-9.5-%s.torrent" % (a, a),
                                 "AlmaLinux-9.5-%s-dvd" % a) for a in ALMA_ARCHS]
        self.distribution("almalinux", "9.5", "9.4", new,
                          ["AlmaLinux-9.4-%s-dvd" % a for a in ALMA_ARCHS])

    def archlinux(self):
        self.page(ARCHLINUX, LIST_PATH, release_list([
            release("2025.12.01", available=False), release("2025.11.01"), release("2025.10.01")],
            "2025.11.01"), content_type=[("Content-Type", "application/json")])
        new = [self.torrent_file(ARCHLINUX, torrent_path("2025.11.01"),
                                 "archlinux-2025.11.01-x86_64.iso")]
        self.distribution("archlinux", "2025.11.01", "2025.10.01", new,
                          ["archlinux-2025.10.01-x86_64.iso"])

    def debian(self):
        self.page(DEBIAN, "/debian-cd/", listing("/debian-cd/", [
            "12.8.0/", "12.8.0-live/", "12.9.0/", "12.9.0-live/", "current/", "current-live/",
            "project/", "ls-lR.gz"]))
        path = "/debian-cd/current//%s/bt-dvd/debian-12.9.0-%s-DVD-1.iso.torrent"
        new = [self.torrent_file(DEBIAN, path % (a, a), "debian-12.9.0-%s-DVD-1.iso" % a)
               for a in DEBIAN_ARCHS]
        self.distribution("debian", "12.9.0", "12.8.0", new,
                          ["debian-12.8.0-%s-DVD-1.iso" % a for a in DEBIAN_ARCHS])

    def devuan(self):
        self.page(DEVUAN, "/", listing("/", [
            "devuan/", "devuan_beowulf.torrent", "devuan_chimaera.torrent",
            "devuan_daedalus.torrent", "devuan_jessie.torrent", "README.txt"], parent="/"))
        new = [self.torrent_file(DEVUAN, "/devuan_daedalus.torrent", "devuan_daedalus")]
        self.distribution("devuan", "daedalus", "chimaera", new, ["devuan_chimaera"])

    def fedora(self):
        # The index is the page add reads.
        editions = ("Server-dvd", "Workstation-Live")
        self.page(FEDORA, "/", listing("/", [
            "torrents/Fedora-%s-x86_64-%s.torrent" % (e, r) for r in ("40", "41") for e in editions]
            + ["torrents/Fedora-Workstation-Live-x86_64-42_Beta.torrent"], parent="/", cut=False))
        new = [self.torrent_file(FEDORA, "/torrents/Fedora-%s-x86_64-41.torrent" % e,
                                 "Fedora-%s-x86_64-41" % e) for e in editions]
        self.distribution("fedora", "41", "40", new,
                          ["Fedora-%s-x86_64-40" % e for e in editions])

    def kali(self):
        # The index is the page add reads.
        page = "/base-images/current"
        images = ("installer-amd64.iso", "live-amd64.iso")
        self.page(KALI, page, listing(page, [
            "kali-linux-2024.4-installer-amd64.iso",
            "kali-linux-2024.4-installer-amd64.iso.torrent",
            "kali-linux-2024.4-live-amd64.iso.torrent", "SHA256SUMS"], cut=False))
        new = [self.torrent_file(KALI, "%s/kali-linux-2024.4-%s.torrent" % (page, i),
                                 "kali-linux-2024.4-%s" % i) for i in images]
        self.distribution("kali", "2024.4", "2024.3", new,
                          ["kali-linux-2024.3-%s" % i for i in images])

    def netbsd(self):
        self.page(NETBSD, "/pub/NetBSD/", listing("/pub/NetBSD/", [
            "NetBSD-9.4/", "NetBSD-10.0/", "NetBSD-10.1/", "NetBSD-10.1_RC1/", "NetBSD-current/",
            "NetBSD-archive/", "iso/", "README"]))
        page = "/pub/NetBSD/NetBSD-10.1/images"
        ports = ("amd64", "sparc64")
        self.page(NETBSD, page, listing(page, [
            "NetBSD-10.1-%s.iso%s" % (p, s) for p in ports for s in ("", ".torrent")]
            + ["MD5", "SHA512"], cut=False))
        new = [self.torrent_file(NETBSD, "%s/NetBSD-10.1-%s.iso.torrent" % (page, p),
                                 "NetBSD-10.1-%s.iso" % p) for p in ports]
        self.distribution("netbsd", "10.1", "10.0", new, ["NetBSD-10.0-%s.iso" % p for p in ports])

    def nixos(self):
        tag = "24.11.713"
        folder = "/AnimMouse/NixOS-ISO-Torrents/releases/download/%s/" % tag
        editions = ("gnome", "minimal")
        new = ["nixos-%s-%s-x86_64-linux.iso" % (e, tag) for e in editions]
        assets = [{"name": n + ".torrent", "content_type": "application/x-bittorrent",
                   "browser_download_url": "https://%s%s%s.torrent" % (DOWNLOADS, folder, n)}
                  for n in new]
        self.page(GITHUB_API, FEED_PATH, json.dumps({"tag_name": tag, "assets": assets}).encode(),
                  content_type=[("Content-Type", "application/json; charset=utf-8")])
        for n in new:
            self.torrent_file(DOWNLOADS, folder + n + ".torrent", n)
        self.distribution("nixos", "24.11", "24.05", new,
                          ["nixos-%s-24.05.1503-x86_64-linux.iso" % e for e in editions])

    def parrot(self):
        index = "/direct///parrot/iso/"
        self.page(PARROT, index, listing(index, ["6.1/", "6.2/", "testing/"]))
        page = index + "6.2/"
        editions = ("security", "home")
        self.page(PARROT, page, listing(page, [
            "Parrot-%s-6.2_amd64.iso%s" % (e, s) for e in editions for s in ("", ".torrent")]
            + ["signed-hashes.txt"], cut=False))
        new = [self.torrent_file(PARROT, "%s/Parrot-%s-6.2_amd64.iso.torrent" % (page, e),
                                 "Parrot-%s-6.2_amd64.iso" % e) for e in editions]
        self.distribution("parrot", "6.2", "6.1", new,
                          ["Parrot-%s-6.1_amd64.iso" % e for e in editions])

    def qubes(self):
        # The index is the page add reads.
        page = "/qubes/iso/"
        self.page(QUBES, page, listing(page, [
            "Qubes-R4.2.2-x86_64.iso", "Qubes-R4.2.2-x86_64.torrent", "Qubes-R4.2.3-x86_64.iso",
            "Qubes-R4.2.3-x86_64.torrent", "Qubes-R4.3.0-rc1-x86_64.torrent"], cut=False))
        new = [self.torrent_file(QUBES, page + "/Qubes-R4.2.3-x86_64.torrent",
                                 "Qubes-R4.2.3-x86_64.iso")]
        self.distribution("qubes", "4.2.3", "4.2.2", new, ["Qubes-R4.2.2-x86_64.iso"])

    def rocky(self):
        self.page(ROCKY, "/pub/rocky/", listing("/pub/rocky/", [
            "8/", "8.10/", "9/", "9.4/", "9.5/", "10.0-beta/", "RPM-GPG-KEY-Rocky-9"]))
        new = []
        for arch in ROCKY_ARCHS:
            page = "/pub/rocky/9.5/isos/%s/" % arch
            texts = ["Rocky-9.5-%s-dvd.iso" % arch, "CHECKSUM", "Rocky-9.5-%s-dvd.torrent" % arch]
            self.page(ROCKY, page, listing(page, texts, cut=False))
            new.append(self.torrent_file(ROCKY, "%s/Rocky-9.5-%s-dvd.torrent" % (page, arch),
                                         "Rocky-9.5-%s-dvd" % arch))
        self.distribution("rocky", "9.5", "9.4", new,
                          ["Rocky-9.4-%s-dvd" % a for a in ROCKY_ARCHS])

    def ubuntu(self):
        # The older release's torrent is the respin 24.04.5.1 of 24.04.5.
        self.newest("ubuntu", "24.04.5", ubuntu_pages.serve_newest)


def magnet(name):
    """A tracker-less magnet link whose made-up hash follows from the name."""
    return torrent.magnet(hashlib.sha1(b"isoferry bench " + name.encode()).hexdigest(), name)


def follow_runs(_distributions):
    """The one run that does it all."""
    return [["follow", "-distro", "all", "-now"]]


def separate_runs(distributions):
    """add of the new release and remove of the old one, for each
    distribution. The remove comes first where it would take the new
    release's torrents too: NixOS's takes every nixos torrent, and a release
    names its point releases (Linux Mint's 22 holds 22.1)."""
    runs = []
    for d in distributions:
        add = ["add", "-distro", d.word, "-relver", d.new]
        remove = ["remove", "-distro", d.word, "-relver", d.old]
        takes_new = d.word == "nixos" or d.new.startswith(d.old + ".")
        runs += [remove, add] if takes_new else [add, remove]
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


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args(argv)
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
