#!/usr/bin/env python3
"""Times isoferry beside transmission-remote and a bare RPC client, on one loopback daemon.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_vs_remote.py [--repeat N]'

The daemon is the suite's generation of ISOFERRY_DAEMON_GENERATION (3, 4 or
41; 3.00 when unset, the 4.x ones from their roots as the suite finds them).

(or bench/run.sh, which does the same). It uses the test suite's harness and
support servers from tests/, the binary of ISOFERRY_BIN (default
build/isoferry) and /usr/bin/transmission-remote (Debian's transmission-cli).
The real transmission-daemon of tests/support/daemon.py binds its RPC and
peer ports to 127.0.0.1 with DHT, LPD, PEX, uTP and port forwarding off;
the magnets carry no tracker; isoferry's proxy variables point at the
suite's loopback intercepting proxy. So nothing leaves loopback, and it runs
in a private network namespace.

Two cases, each variant run N times (default 5), the daemon reset before
every run, each repetition starting with the next variant:

1. Adding the 300 tracker-less magnets of a FreeBSD magnet list. The proxy
   serves it where `add -distro freebsd -relver 13.5` reads it (its row
   in src/distros/catalog.cpp), one "NAME MAGNET" line a link.
   (a) isoferry add -distro freebsd -relver 13.5
   (b) transmission-remote HOST:PORT --auth USER:PASS -a MAGNET, one run a link
   (c) the floor: one keep-alive http.client connection, the session-id
       handshake once, then the same 300 torrent-add requests.
   The floor sends the requests isoferry sends, in the protocol isoferry
   speaks to that daemon (JSON-RPC 2.0 where its 409 offers it, as 4.1.5's
   does), Accept-Encoding: gzip included (the daemon compresses what it
   answers to either).
   (b) and (c) are handed the links parsed in advance; (a) also fetches the
   list through the proxy (a TLS tunnel), which counts in its time.
   (d) the floor of the whole run: (c) after fetching the list as (a)
       does, through the proxy's tunnel with trust in the test CA alone,
       and reading its links from it.

2. Removing 1,000 of 2,000 tracker-less magnets, half named as Rocky 8.9
   and half as Rocky 9.3 (as bench_remove.py seeds them).
   (a) isoferry remove -distro rocky -relver 8
   (b) transmission-remote -l, the IDs of the "Rocky-8." names parsed from
       it, then transmission-remote -t ID,ID,... -rad, as a user's script
       would. transmission-remote 3.00 keeps only the first 4,095 bytes of
       the -t argument and drops the rest without a word (1,200 IDs, 4,892
       bytes, removed 1,040 torrents), so the list goes in batches that fit.
   (c) the floor: torrent-get of id, name and hashString, then one
       torrent-remove of the matching hashes, on one keep-alive connection.

Every client reaches the daemon through a RpcConnectionCounter relay, so
each pays the same relay hop and its TCP connections are counted. The relay
sets TCP_NODELAY on both of its sockets: without it, Nagle's algorithm held
small writes back until the other side's delayed ACK, and each RPC exchange
through the relay took about 23 ms instead of 0.9 ms; and it acknowledges
what it receives at once (TCP_QUICKACK), or the daemon, which holds back
each 16 KiB piece of a large answer until the one before is acknowledged,
waited up to 40 ms on the relay's kernel. What the hop still costs shows in
one more run of (a) and of (c) each repetition, straight to the daemon's
port, whose connections are not counted: there the client's own
acknowledgements count, which isoferry asks to be quick and the floor
leaves to the kernel.

isoferry's output goes to files, not pipes, so this script, whose threads
are the relay, does no work while (a) runs.

Before any figure is printed, every run of every variant must have left the
daemon holding the same torrents (names and info hashes). Figures: median
(min-max) of wall time, CPU time of the client side (the user and system
time of the processes a variant starts, plus this script's main thread,
which for (c) is the client itself), processes started and daemon
connections; ratios are taken within each repetition, then their median
(min-max) is shown. Asserts no timing.
"""

import argparse
import base64
import gzip
import hashlib
import http.client
import json
import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e.harness import BINARY, PATH, LoopbackWorld, log_messages  # noqa: E402
from e2e.test_add_lists import FREEBSD  # noqa: E402
from support import torrent  # noqa: E402
from support.daemon import RPC_PATH  # noqa: E402
from support.fake_daemon import snake_case  # noqa: E402
from support.http_fixture import Answer  # noqa: E402
from support.tcp_relay import RpcConnectionCounter  # noqa: E402
from timed_run import communicate_bounded  # noqa: E402

REMOTE = "/usr/bin/transmission-remote"
RUN_TIMEOUT = 60.0

FREEBSD_RELEASE = "13.5"
LIST_FOLDER = "/~jmg/"  # the folder of freebsd's row in src/distros/catalog.cpp
LIST_PATH = "%sFreeBSD-%s-R-magnet.txt" % (LIST_FOLDER, FREEBSD_RELEASE)
LINKS = 300

SEEDED = 2000
REMOVED_NAME = re.compile(r"Rocky-8\.")  # what a user's script would match
# transmission-remote 3.00 copies -t into a 4,096-byte buffer.
ID_ARGUMENT_BYTES = 4095
RESET_PAUSE = 0.2  # seconds, after each reset


class OneWriteConnection(http.client.HTTPConnection):
    """http.client writes a request's headers and its body apart; this sends
    them in one write, as isoferry does, so that no exchange waits on more
    wake-ups of the relay and the daemon (Nagle's algorithm and a delayed ACK
    held a second write back by up to 40 ms)."""

    def _send_output(self, message_body=None, encode_chunked=False):
        self._buffer.extend((b"", b""))
        head = b"\r\n".join(self._buffer)
        del self._buffer[:]
        self.send(head + (message_body or b""))


class RpcSession:
    """A bare RPC client on one kept-alive connection: the session-id
    handshake once, then one POST a call. It asks for gzip, as isoferry
    does, so the daemon does the same work for both. With `offered`, it
    speaks the protocol the daemon offers on its first 409, as isoferry
    does: JSON-RPC 2.0 with snake_case names and an id on every request
    when X-Transmission-Rpc-Version's major number is 6 or more, else the
    legacy one. Callers name things as the legacy protocol does; `spelled`
    gives a name as the session speaks it."""

    def __init__(self, port, user, password, offered=False):
        self.conn = OneWriteConnection("127.0.0.1", port, timeout=30)
        token = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        self.headers = {"Authorization": "Basic " + token, "Content-Type": "application/json",
                        "Accept-Encoding": "gzip"}
        self.offered = offered
        self.jsonrpc = False
        self.next_id = 0

    def spelled(self, legacy):
        return snake_case(legacy) if self.jsonrpc else legacy

    def body(self, method, arguments):
        """The request's bytes, written as compactly as isoferry writes them."""
        if not self.jsonrpc:
            envelope = {"method": method, "arguments": arguments}
        else:
            params = {self.spelled(k): [self.spelled(f) for f in v] if k == "fields" else v
                      for k, v in arguments.items()}
            envelope = {"jsonrpc": "2.0", "method": self.spelled(method), "params": params,
                        "id": self.next_id}
        return json.dumps(envelope, separators=(",", ":")).encode()

    def call(self, method, arguments):
        for _ in range(2):  # one 409 at most: it brings the session id
            self.conn.request("POST", RPC_PATH, body=self.body(method, arguments),
                              headers=self.headers)
            answer = self.conn.getresponse()
            data = answer.read()
            if answer.status == 409:
                if self.offered and "X-Transmission-Session-Id" not in self.headers:
                    version = answer.getheader("X-Transmission-Rpc-Version", "")
                    major = re.match(r"(\d+)\.\d+\.\d+$", version)
                    self.jsonrpc = major is not None and int(major.group(1)) >= 6
                self.headers["X-Transmission-Session-Id"] = answer.getheader(
                    "X-Transmission-Session-Id", "")
                continue
            if answer.status != 200:
                raise RuntimeError("%s: HTTP %d" % (method, answer.status))
            if answer.getheader("Content-Encoding", "") == "gzip":
                data = gzip.decompress(data)
            reply = json.loads(data)
            if self.jsonrpc:
                if reply.get("id") != self.next_id or "result" not in reply:
                    raise RuntimeError("%s: %r" % (method, reply.get("error")))
                self.next_id += 1
                return reply["result"]
            if reply.get("result") != "success":
                raise RuntimeError("%s: %r" % (method, reply.get("result")))
            return reply.get("arguments", {})
        raise RuntimeError("%s: the session-id handshake did not settle" % method)

    def close(self):
        self.conn.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Failed(Exception):
    """A run of a variant ended otherwise than it should."""


def made_up_hash(name):
    return hashlib.sha1(b"isoferry bench " + name.encode()).hexdigest()


def freebsd_names():
    images = ("amd64-disc1.iso", "amd64-dvd1.iso", "amd64-memstick.img", "amd64-bootonly.iso",
              "arm64-aarch64-dvd1.iso", "riscv64-riscv64-disc1.iso")
    return ["FreeBSD-%s-RELEASE-%s-%03d" % (FREEBSD_RELEASE, images[i % len(images)], i)
            for i in range(LINKS)]


def rocky_names(count=SEEDED):
    """(all `count` names, the half that REMOVED_NAME matches)."""
    names = ["Rocky-%s-x86_64-dvd-%05d" % ("8.9" if i % 2 == 0 else "9.3", i)
             for i in range(count)]
    return names, [n for n in names if REMOVED_NAME.match(n)]


@dataclass
class Measured:
    wall: float
    cpu: float
    processes: int
    connections: int  # None: not counted (straight to the daemon)
    peak_kib: int = None  # isoferry's peak resident set; None for the others


GNU_TIME = "/usr/bin/time"
# The peak resident set of the last run of isoferry, from GNU time's %M (the
# binary alone: getrusage of a child spawned from this script would count
# the script's own memory, which exec keeps in the figure).
last_peak = [None]


def cpu_now():
    """User and system time of the waited-for children and of this thread."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    thread = resource.getrusage(resource.RUSAGE_THREAD)
    return children.ru_utime + children.ru_stime + thread.ru_utime + thread.ru_stime


def timed(daemon, body, direct=False):
    """Runs body(port), port the relay's (the daemon's when `direct`),
    timed; body returns how many processes it started."""
    if direct:
        cpu = cpu_now()
        started = time.monotonic()
        last_peak[0] = None
        processes = body(daemon.port)
        wall = time.monotonic() - started
        return Measured(wall, cpu_now() - cpu, processes, None, last_peak[0])
    with RpcConnectionCounter(daemon.port) as relay:
        cpu = cpu_now()
        started = time.monotonic()
        last_peak[0] = None
        processes = body(relay.port)
        wall = time.monotonic() - started
        cpu = cpu_now() - cpu
        connections = relay.connections
    return Measured(wall, cpu, processes, connections, last_peak[0])


def run_process(args, env):
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out, err = communicate_bounded(proc, RUN_TIMEOUT)
    return proc.returncode, out, err


def run_isoferry(args, env):
    """(rc, stdout, stderr) of one run of the binary, its output gathered in
    files: read from pipes, each log line woke this process, whose threads
    relay every exchange, and (a) took a fifth longer than with files."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as peak:
        timed_by = [GNU_TIME, "-f", "%M", "-o", peak.name] if os.access(GNU_TIME, os.X_OK) else []
        proc = subprocess.Popen([*timed_by, BINARY, *args], env={"PATH": PATH, **env},
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        communicate_bounded(proc, RUN_TIMEOUT)
        figures = peak.read().split()
        last_peak[0] = int(figures[-1]) if figures else None
        out.seek(0)
        err.seek(0)
        return proc.returncode, out.read(), err.read()


class Bench:
    def __init__(self, world):
        self.world = world
        self.daemon = world.daemon
        self.auth = "%s:%s" % (self.daemon.username, self.daemon.password)
        # transmission-remote gets no proxy variable: it only ever reaches
        # the 127.0.0.1 address it is given.
        self.remote_env = {"PATH": PATH, "HOME": world.tmp, "LANG": "C"}
        # The harness's own calls, and the resets, go direct to the daemon.
        self.control = RpcSession(self.daemon.port, self.daemon.username, self.daemon.password)

    def close(self):
        self.control.close()

    def floor_session(self, port):
        """The floor's client: the protocol isoferry speaks to this daemon."""
        return RpcSession(port, self.daemon.username, self.daemon.password, offered=True)

    # --- the daemon's state

    def held(self):
        """Sorted (name, info hash) of the daemon's torrents."""
        got = self.control.call("torrent-get", {"fields": ["name", "hashString"]})
        return sorted((t["name"], t["hashString"]) for t in got["torrents"])

    def settled(self, expected):
        """What the daemon holds once it is `expected`, or after 5 s: a
        torrent-remove is answered before the torrents are gone."""
        deadline = time.monotonic() + 5
        held = self.held()
        while held != expected and time.monotonic() < deadline:
            time.sleep(0.05)
            held = self.held()
        return held

    def empty(self):
        ids = [t["id"] for t in self.control.call("torrent-get", {"fields": ["id"]})["torrents"]]
        if ids:
            self.control.call("torrent-remove", {"ids": ids, "delete-local-data": True})
        if self.settled([]) != []:
            raise Failed("the daemon could not be emptied")

    def seed(self, names):
        """The daemon holding `names` alone: what it lacks of them is added,
        anything else removed (a run removes half, which the next one's seed
        adds again, instead of all of them)."""
        expected = sorted((n, made_up_hash(n)) for n in names)
        held = set(self.held())
        if not held <= set(expected):
            self.empty()
            held = set()
        for name, info_hash in expected:
            if (name, info_hash) not in held:
                self.control.call("torrent-add", {"filename": torrent.magnet(info_hash, name)})
        if self.settled(expected) != expected:
            raise Failed("the daemon was not seeded")

    # --- case 1: adding the magnet list

    def add_isoferry(self, links):
        def body(port):
            env = self.world.binary_env(TX_RPC_PORT=str(port))
            code, out, err = run_isoferry(["add", "-distro", "freebsd", "-relver", FREEBSD_RELEASE],
                                          env)
            added = [m for m in log_messages(err) if m.endswith(b" added")]
            if code != 0 or out or len(added) != len(links):
                raise Failed("isoferry add: rc %d, %d added; stderr tail %r"
                             % (code, len(added), err[-500:]))
            return 1
        return body

    def add_remote(self, links):
        def body(port):
            for link in links:
                code, out, err = run_process(
                    [REMOTE, "127.0.0.1:%d" % port, "--auth", self.auth, "-a", link],
                    self.remote_env)
                if code != 0 or b'"success"' not in out:
                    raise Failed("transmission-remote -a: rc %d, %r %r" % (code, out, err))
            return len(links)
        return body

    def listed_links(self):
        """The links of the magnet list, fetched as isoferry fetches it:
        through the proxy's tunnel, one "NAME MAGNET" line a link."""
        proxy = urllib.parse.urlsplit(self.world.proxy.url)
        conn = http.client.HTTPSConnection(proxy.hostname, proxy.port, timeout=30,
                                           context=self.world.ca.client_context())
        try:
            conn.set_tunnel(FREEBSD, 443)
            conn.request("GET", LIST_PATH)
            answer = conn.getresponse()
            text = answer.read()
        finally:
            conn.close()
        if answer.status != 200:
            raise Failed("the magnet list: HTTP %d" % answer.status)
        return [line.split(b" ", 1)[1].decode() for line in text.splitlines() if b" " in line]

    def add_floor(self, links, fetched=False):
        def body(port):
            if fetched and self.listed_links() != links:
                raise Failed("the magnet list does not hold the links served")
            with self.floor_session(port) as rpc:
                for link in links:
                    got = rpc.call("torrent-add", {"filename": link})
                    if rpc.spelled("torrent-added") not in got:
                        raise Failed("torrent-add answered %r" % got)
            return 0
        return body

    # --- case 2: removing one release

    def remove_isoferry(self, matching):
        def body(port):
            env = self.world.binary_env(TX_RPC_PORT=str(port))
            code, out, err = run_isoferry(["remove", "-distro", "rocky", "-relver", "8"], env)
            removed = [m for m in log_messages(err) if m.endswith(b" removed")]
            if code != 0 or out or len(removed) != len(matching):
                raise Failed("isoferry remove: rc %d, %d removed; stderr tail %r"
                             % (code, len(removed), err[-500:]))
            return 1
        return body

    def remove_remote(self, matching, batches_seen):
        def body(port):
            host = "127.0.0.1:%d" % port
            code, out, err = run_process([REMOTE, host, "--auth", self.auth, "-l"],
                                         self.remote_env)
            if code != 0:
                raise Failed("transmission-remote -l: rc %d, %r" % (code, err))
            ids = listed_ids(out)
            if len(ids) != len(matching):
                raise Failed("transmission-remote -l listed %d matching torrents" % len(ids))
            batches = id_batches(ids)
            batches_seen.append((len(",".join(ids)), len(batches)))
            for batch in batches:
                code, out, err = run_process([REMOTE, host, "--auth", self.auth, "-t", batch,
                                              "-rad"], self.remote_env)
                if code != 0 or b'"success"' not in out:
                    raise Failed("transmission-remote -rad: rc %d, %r %r" % (code, out, err))
            return 1 + len(batches)
        return body

    def remove_floor(self, matching):
        def body(port):
            with self.floor_session(port) as rpc:
                got = rpc.call("torrent-get", {"fields": ["id", "name", "hashString"]})["torrents"]
                hashes = [t[rpc.spelled("hashString")] for t in got
                          if REMOVED_NAME.match(t["name"])]
                if len(hashes) != len(matching):
                    raise Failed("torrent-get listed %d matching torrents" % len(hashes))
                rpc.call("torrent-remove", {"ids": hashes, "delete-local-data": True})
            return 0
        return body


def listed_ids(listing):
    """The IDs of the matching names in transmission-remote -l's table, whose
    Name column starts where its heading does."""
    lines = listing.decode("utf-8", "replace").splitlines()
    column = lines[0].index("Name")
    ids = []
    for line in lines[1:]:
        number = re.match(r"\s*(\d+)", line)
        if number and REMOVED_NAME.match(line[column:]):
            ids.append(number.group(1))
    return ids


def id_batches(ids):
    """Comma lists of the IDs, none longer than ID_ARGUMENT_BYTES."""
    batches, current = [], ""
    for i in ids:
        joined = current + "," + i if current else i
        if len(joined) > ID_ARGUMENT_BYTES:
            batches.append(current)
            joined = i
        current = joined
    if current:
        batches.append(current)
    return batches


def spread(values, form):
    if None in values:
        return "-"
    return "%s (%s-%s)" % (form % statistics.median(values), form % min(values), form % max(values))


def report(title, variants, results, ratios, state_line):
    print(title)
    columns = [("wall [s]", "wall", "%.3f"), ("client CPU [s]", "cpu", "%.3f"),
               ("processes", "processes", "%g"), ("daemon connections", "connections", "%g"),
               ("isoferry peak [KiB]", "peak_kib", "%d")]
    label_width = max(len(v[0]) for v in variants)
    cells = {label: [spread([getattr(m, attribute) for m in results[label]], form)
                     for _, attribute, form in columns] for label, *_ in variants}
    widths = [max(len(name), *(len(cells[label][i]) for label, *_ in variants))
              for i, (name, _, _) in enumerate(columns)]
    print("  %-*s  %s" % (label_width, "", "  ".join(
        "%-*s" % (w, name) for w, (name, _, _) in zip(widths, columns))))
    for label, *_ in variants:
        print("  %-*s  %s" % (label_width, label, "  ".join(
            "%-*s" % (w, cell) for w, cell in zip(widths, cells[label]))))
    for name, over, under in ratios:
        wall = [o.wall / u.wall for o, u in zip(results[over], results[under])]
        cpu = [o.cpu / u.cpu for o, u in zip(results[over], results[under])]
        print("  %s: wall %s, client CPU %s" % (name, spread(wall, "%.2f"), spread(cpu, "%.2f")))
    print("  " + state_line)


def repeat(bench, variants, reset, expected, repetitions):
    """{label: [Measured]}; every run must leave the daemon holding `expected`."""
    results = {label: [] for label, *_ in variants}
    for repetition in range(repetitions):
        # Each repetition starts one variant later, so no variant always
        # runs right after the same one.
        turn = repetition % len(variants)
        for label, body, *direct in variants[turn:] + variants[:turn]:
            reset()
            # The daemon finishes what the reset queued before the clock runs.
            time.sleep(RESET_PAUSE)
            try:
                measured = timed(bench.daemon, body, *direct)
            except (Failed, RuntimeError, OSError) as e:
                raise Failed("%s, repetition %d: %s" % (label, repetition + 1, e)) from e
            held = bench.settled(expected)
            if held != expected:
                raise Failed("%s, repetition %d leaves %d torrents, not the %d expected; "
                             "first ones %r" % (label, repetition + 1, len(held), len(expected),
                                                held[:3]))
            results[label].append(measured)
    return results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--seeded", type=int, default=SEEDED,
                        help="torrents the daemon holds for the removal (default %(default)s)")
    parser.add_argument("--only", choices=("add", "remove"), help="one case alone")
    args = parser.parse_args(argv)
    for program in (BINARY, REMOTE):
        if not os.access(program, os.X_OK):
            print("no %s: build isoferry (or set ISOFERRY_BIN) and install transmission-cli"
                  % program, file=sys.stderr)
            return 2

    names = freebsd_names()
    links = [torrent.magnet(made_up_hash(n), n) for n in names]
    added = sorted((n, made_up_hash(n)) for n in names)
    seeded, matching = rocky_names(args.seeded)
    kept = sorted((n, made_up_hash(n)) for n in seeded if not REMOVED_NAME.match(n))

    with LoopbackWorld() as world:
        world.routes.add(LIST_PATH, Answer(200, headers=[("Content-Type", "text/plain")], body=(
            "".join("%s %s\n" % (n, link) for n, link in zip(names, links)).encode())),
            host=FREEBSD)
        world.ca.cert_for(FREEBSD)  # made before the clock runs: two openssl runs
        bench = Bench(world)
        try:
            daemon_version = bench.control.call("session-get", {}).get("version", "?")
            remote_version = run_process([REMOTE, "--version"], bench.remote_env)
            remote_version = (remote_version[1] + remote_version[2]).decode().strip()
            with bench.floor_session(bench.daemon.port) as probe:
                probe.call("session-get", {})
                dialect = "JSON-RPC 2.0" if probe.jsonrpc else "the legacy protocol"

            adding = [("(a) isoferry add -distro freebsd -relver %s" % FREEBSD_RELEASE,
                       bench.add_isoferry(links)),
                      ("    (a) straight to the daemon, no relay", bench.add_isoferry(links), True),
                      ("(b) transmission-remote -a, one run a link", bench.add_remote(links)),
                      ("(c) floor: one keep-alive connection", bench.add_floor(links)),
                      ("    (c) straight to the daemon, no relay", bench.add_floor(links), True),
                      ("(d) floor: the list fetched, then (c)",
                       bench.add_floor(links, fetched=True))]
            adds = (repeat(bench, adding, bench.empty, added, args.repeat)
                    if args.only != "remove" else None)

            batches = []
            removing = [("(a) isoferry remove -distro rocky -relver 8",
                         bench.remove_isoferry(matching)),
                        ("    (a) straight to the daemon, no relay",
                         bench.remove_isoferry(matching), True),
                        ("(b) transmission-remote -l, then -t IDS -rad",
                         bench.remove_remote(matching, batches)),
                        ("(c) floor: torrent-get + one torrent-remove",
                         bench.remove_floor(matching)),
                        ("    (c) straight to the daemon, no relay",
                         bench.remove_floor(matching), True)]
            removes = (repeat(bench, removing, lambda: bench.seed(seeded), kept, args.repeat)
                       if args.only != "add" else None)
        except Failed as e:
            print(e, file=sys.stderr)
            return 1
        finally:
            bench.close()

    print("isoferry %s; %s; transmission-daemon %s on 127.0.0.1; %d repetitions of each "
          "variant, the daemon reset before each run" % (BINARY, remote_version, daemon_version,
                                                          args.repeat))
    print("the floor speaks %s, as isoferry does to this daemon" % dialect)
    print("figures: median (min-max); ratios within each repetition")
    if adds is not None:
        print()
        report_adds(adding, adds, added)
    if removes is not None:
        print()
        report_removes(removing, removes, matching, kept, batches)
    return 0


def report_adds(adding, adds, added):
    a, a_direct, b, c, c_direct, d = (label for label, *_ in adding)
    report("1. adding the %d tracker-less magnets of https://%s%s (served through the loopback "
           "proxy; (a) and (d) fetch it)" % (LINKS, FREEBSD, LIST_PATH), adding, adds,
           [("(b)/(a)", b, a), ("(a)/(c)", a, c), ("straight to the daemon, (a)/(c)", a_direct,
                                                     c_direct), ("(a)/(d)", a, d)],
           "every run leaves the daemon holding the same %d torrents (names and info hashes)"
           % len(added))


def report_removes(removing, removes, matching, kept, batches):
    a, a_direct, b, c, c_direct = (label for label, *_ in removing)
    id_bytes = sorted(set(n for n, _ in batches))
    batch_counts = sorted(set(k for _, k in batches))
    report("2. removing the %d Rocky 8.9 magnets of %d (the other %d are Rocky 9.3)"
           % (len(matching), len(matching) + len(kept), len(kept)), removing, removes,
           [("(b)/(a)", b, a), ("(a)/(c)", a, c), ("straight to the daemon, (a)/(c)", a_direct,
                                                     c_direct)],
           "every run leaves the daemon holding the same %d Rocky 9.3 torrents" % len(kept))
    print("  (b)'s %d IDs make a -t list of %s bytes; transmission-remote keeps %d bytes of it, "
          "so it went in %s batch(es) of -rad"
          % (len(matching), "/".join(str(n) for n in id_bytes), ID_ARGUMENT_BYTES,
             "/".join(str(k) for k in batch_counts)))


if __name__ == "__main__":
    sys.exit(main())
