#!/usr/bin/env python3
"""Times `isoferry status` and `status -json` beside `transmission-remote -l`.

    unshare --net bash -c 'ip link set lo up && python3 bench/bench_status.py [--torrents N] [--repeat N]'

It uses the test suite's harness and support servers from tests/, and the
binary of ISOFERRY_BIN (default build/isoferry). The daemon is the suite's
generation of ISOFERRY_DAEMON_GENERATION (3, 4 or 41; 3.00 when unset). The daemon and every
request stay on loopback, so it runs in a private network namespace.

A real transmission-daemon on 127.0.0.1 (tests/support/daemon.py: DHT, LPD,
PEX, uTP and port forwarding off) is seeded with N tracker-less magnets
(default 10,000), named by turns after eight distributions and after no
distribution ("slackware64-...", "Rocky.1976...", "my-nixos-dotfiles-..."), so
that status has eight rows and other. Then, after one run of each that is
not counted, N times (default 5), each of:

  (a) isoferry status
  (b) isoferry status -json
  (c) transmission-remote 127.0.0.1:PORT --auth USER:PASS -l
      (Transmission's own client, of the Debian package transmission-cli)

runs alone against the daemon, through a loopback relay in front of its RPC
port that counts the TCP connections and the bytes each way. Figures, as
median and min-max: wall time, peak memory (resident set, from GNU time's
%M where /usr/bin/time is installed, else the VmHWM of /proc/PID/status
read every millisecond while the run lasts: a lower bound), the bytes
received from the daemon and sent to it, the connections, and the bytes
printed on standard output.

Before any figure is printed, every run's output must tell the torrents the
daemon holds: the table's and the JSON's count of each distribution, of
other and of the total are those the names were made with, and
transmission-remote lists every name once. Asserts no timing.
"""

import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e.harness import BINARY, PATH, LoopbackWorld  # noqa: E402
from support import torrent  # noqa: E402
from support.tcp_relay import RpcConnectionCounter  # noqa: E402
from timed_run import communicate_bounded  # noqa: E402

GNU_TIME = "/usr/bin/time"
REMOTE = shutil.which("transmission-remote", path=PATH)
RUN_TIMEOUT = 300.0

# The families of names, by turns: the distribution word each one counts
# for (as status reads the name: the marker, then "-", "_" or the end), or
# None for a name of no distribution. In the order of `isoferry list`.
FAMILIES = [
    ("almalinux", "AlmaLinux-9.5-x86_64-dvd-%05d"),
    ("debian", "debian-12.9.0-amd64-DVD-%05d.iso"),
    ("fedora", "Fedora-Workstation-Live-x86_64-41-%05d"),
    ("freebsd", "FreeBSD-14.2-RELEASE-amd64-disc1-%05d.iso"),
    ("kali", "kali-linux-2024.4-installer-amd64-%05d.iso"),
    ("nixos", "nixos-minimal-24.11.713-x86_64-linux-%05d.iso"),
    ("rocky", "Rocky-9.5-x86_64-dvd-%05d"),
    ("tails", "tails-amd64-6.11-%05d.img"),
    (None, "slackware64-15.0-install-dvd-%05d.iso"),
    (None, "Rocky.1976.1080p.BluRay.x264-%05d"),
    (None, "my-nixos-dotfiles-%05d"),
]


def seed(daemon, count):
    """count magnets; {word or None: how many} of what they were made as, and
    their names."""
    made, names = {}, []
    for i in range(count):
        word, form = FAMILIES[i % len(FAMILIES)]
        name = form % i
        info_hash = hashlib.sha1(b"isoferry bench " + name.encode()).hexdigest()
        daemon.add_magnet(torrent.magnet(info_hash, name))
        made[word] = made.get(word, 0) + 1
        names.append(name)
    return made, names


@dataclass
class Measured:
    wall: float
    peak_kib: int
    received: int
    sent: int
    connections: int
    printed: int


def vm_hwm_kib(pid):
    """The high-water resident set of a running process, in KiB, or None."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def run_measured(args, env, scratch):
    """(rc, stdout, stderr, wall seconds, peak KiB) of one run of `args`."""
    out_path = os.path.join(scratch, "stdout")
    err_path = os.path.join(scratch, "stderr")
    peak_path = os.path.join(scratch, "peak")
    gnu_time = os.access(GNU_TIME, os.X_OK)
    command = [GNU_TIME, "-f", "%M", "-o", peak_path, *args] if gnu_time else list(args)
    peak = 0
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        started = time.monotonic()
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err)
        if gnu_time:
            communicate_bounded(proc, RUN_TIMEOUT)
        else:
            deadline = started + RUN_TIMEOUT
            while proc.poll() is None:
                peak = max(peak, vm_hwm_kib(proc.pid) or 0)
                if time.monotonic() > deadline:
                    proc.kill()
                time.sleep(0.001)
        wall = time.monotonic() - started
    if gnu_time:
        with open(peak_path) as f:
            # The last line: GNU time puts "Command exited with non-zero
            # status N" before it when the run fails.
            peak = int(f.read().split()[-1])
    with open(out_path, "rb") as out, open(err_path, "rb") as err:
        return proc.returncode, out.read(), err.read(), wall, peak


def table_counts(text):
    """[(first column, torrents column)] of the rows of status's table."""
    lines = text.decode().splitlines()
    if not lines or lines[0].split()[:2] != ["distribution", "torrents"]:
        raise ValueError("no table heading: %r" % text[:200])
    return [(line.split()[0], int(line.split()[1])) for line in lines[1:]]


def json_counts(text):
    """The same pairs from status -json."""
    report = json.loads(text)
    pairs = [(d["distribution"], d["torrents"]) for d in report["distributions"]]
    if report["other"]["torrents"]:
        pairs.append(("other", report["other"]["torrents"]))
    return pairs + [("total", report["total"]["torrents"])]


def remote_names(text):
    """The names of transmission-remote -l's rows, between its heading and
    its Sum line (the names hold no space)."""
    lines = text.decode().splitlines()
    if len(lines) < 2 or not lines[0].split()[:2] == ["ID", "Done"] \
            or not lines[-1].startswith("Sum:"):
        raise ValueError("not a listing: %r ... %r" % (text[:200], text[-200:]))
    return [line.split()[-1] for line in lines[1:-1]]


def expected_counts(made):
    """The rows status must print for the torrents made."""
    rows = [(word, made[word]) for word, _ in FAMILIES if word is not None and made.get(word)]
    rows = list(dict.fromkeys(rows))  # each distribution once, in list order
    if made.get(None):
        rows.append(("other", made[None]))
    return rows + [("total", sum(made.values()))]


def problem(label, rc, out, err, made, names):
    """What is wrong with a run's outcome, or None."""
    if rc != 0 or err:
        return "rc %d, stderr %r" % (rc, err[-500:])
    try:
        if label.startswith("(c)"):
            listed = remote_names(out)
            if sorted(listed) != sorted(names):
                return "lists %d names, not the %d seeded" % (len(listed), len(names))
            return None
        counts = json_counts(out) if "-json" in label else table_counts(out)
    except (ValueError, KeyError, IndexError, TypeError) as e:
        return "unreadable output (%s)" % e
    if counts != expected_counts(made):
        return "counts %r, not %r" % (counts, expected_counts(made))
    return None


def spread(values, form):
    return "%s (%s-%s)" % (form % statistics.median(values), form % min(values), form % max(values))


FIGURES = [("wall time [s]", "wall", "%.3f"),
           ("peak memory [KiB]", "peak_kib", "%d"),
           ("bytes received from the daemon", "received", "%d"),
           ("bytes sent to the daemon", "sent", "%d"),
           ("TCP connections to the RPC port", "connections", "%d"),
           ("bytes printed on stdout", "printed", "%d")]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--torrents", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args(argv)
    if REMOTE is None:
        print("transmission-remote is not installed (Debian: transmission-cli)", file=sys.stderr)
        return 1
    scratch = tempfile.mkdtemp(prefix="isoferry-bench-status-")
    try:
        with LoopbackWorld() as world:
            started = time.monotonic()
            made, names = seed(world.daemon, args.torrents)
            seeded_in = time.monotonic() - started
            daemon = world.daemon
            with RpcConnectionCounter(daemon.port) as relay:
                isoferry_env = world.binary_env(TX_RPC_PORT=str(relay.port))
                remote_env = {"PATH": PATH, "HOME": scratch, "LANG": "C"}
                remote = [REMOTE, "127.0.0.1:%d" % relay.port,
                          "--auth", "%s:%s" % (daemon.username, daemon.password), "-l"]
                variants = [("(a) isoferry status", [BINARY, "status"], isoferry_env),
                            ("(b) isoferry status -json", [BINARY, "status", "-json"],
                             isoferry_env),
                            ("(c) transmission-remote -l", remote, remote_env)]
                results = {label: [] for label, _, _ in variants}
                for repetition in range(args.repeat + 1):  # the first is not counted
                    for label, command, env in variants:
                        relay.reset()
                        rc, out, err, wall, peak = run_measured(command, env, scratch)
                        # The relay may still be passing the last bytes on.
                        time.sleep(0.05)
                        connections, received, sent = relay.counts()
                        wrong = problem(label, rc, out, err, made, names)
                        if wrong is not None:
                            print("%s, run %d: %s" % (label, repetition, wrong), file=sys.stderr)
                            return 1
                        if repetition > 0:
                            results[label].append(Measured(wall, peak, received, sent,
                                                           connections, len(out)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    others = made.get(None, 0)
    print("%d tracker-less magnets seeded in %.1f s: %d of %d distributions, %d of none"
          % (args.torrents, seeded_in, args.torrents - others,
             len([w for w in made if w is not None]), others))
    print("binary %s; %d repetitions after one not counted; peak memory from %s"
          % (BINARY, args.repeat,
             "GNU time %M" if os.access(GNU_TIME, os.X_OK) else "VmHWM sampled every 1 ms"))
    print("every run's output counted the %d torrents as seeded" % args.torrents)
    print("figures: median (min-max)")
    width = max(len(name) for name, _, _ in FIGURES)
    for label, _, _ in variants:
        print(label)
        for name, attribute, form in FIGURES:
            values = [getattr(m, attribute) for m in results[label]]
            print("  %-*s  %s" % (width, name, spread(values, form)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
