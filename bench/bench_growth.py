#!/usr/bin/env python3
"""How the cost of `remove` and `status` grows with the daemon's listing,
against an instant daemon, in both dialects.

    bench/run.sh growth [--sizes 2000,20000,100000] [--repeat 9]

The daemon is bench/instant_daemon.py on 127.0.0.1: it answers at once
with listings built in advance (objects for remove's torrent-get, a table
for status's), in the legacy protocol and in JSON-RPC 2.0, so the figures
are isoferry's own cost. One torrent in ten is a Debian one. For each size
and dialect, median (min-max) of `repeat` runs, after one not counted:

  transfer   a bare socket client: the handshake, then the remove
             listing's request and every byte of its answer
  parse      bench_json_parse: one whole nlohmann::json::parse of that
             answer (its time alone, and its process's peak memory)
  start-up   isoferry list, a run that reads no daemon: what any run costs
  remove     isoferry remove -distro debian (wall, and peak RSS by GNU time)
  status     isoferry status, its table listing (and the table's parse)

and the ratios: remove against transfer plus parse, status against the
table's transfer plus its parse (the transfer of the table taken as that
of the objects, in proportion to its bytes). Before a figure is kept, each
remove must have logged the removal of every Debian torrent, and each
status counted every torrent. The binaries are ISOFERRY_BIN's (default
build/isoferry) and bench_json_parse beside it (built with the tests, or
with -DISOFERRY_BENCHMARKS=ON; ISOFERRY_BENCH_PARSE names another).
Everything stays on loopback: run it in a private network namespace.
Asserts no timing.
"""

import argparse
import hashlib
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from e2e.harness import BINARY, PATH, log_messages  # noqa: E402
from e2e.test_faults import fake_daemon_env  # noqa: E402
from instant_daemon import SESSION, InstantDaemon, listing_bytes, snake_case  # noqa: E402
from timed_run import communicate_bounded  # noqa: E402

GNU_TIME = "/usr/bin/time"
PARSE = os.environ.get("ISOFERRY_BENCH_PARSE",
                       os.path.join(os.path.dirname(BINARY), "bench_json_parse"))
RUN_TIMEOUT = 120.0

REMOVE_FIELDS = ["id", "name", "hashString", "downloadDir"]
STATUS_FIELDS = ["name", "sizeWhenDone", "leftUntilDone", "uploadedEver", "peersConnected",
                 "rateUpload", "isStalled", "error", "metadataPercentComplete"]
FAMILIES = ["debian-12.9.0-amd64-DVD-%06d.iso", "AlmaLinux-9.5-x86_64-dvd-%06d",
            "Fedora-Workstation-Live-x86_64-41-%06d", "FreeBSD-14.2-RELEASE-amd64-disc1-%06d.iso",
            "kali-linux-2024.4-installer-amd64-%06d.iso", "nixos-minimal-24.11-x86_64-%06d.iso",
            "Rocky-9.5-x86_64-dvd-%06d", "tails-amd64-6.11-%06d.img",
            "slackware64-15.0-install-dvd-%06d.iso", "my-nixos-dotfiles-%06d"]


def torrents(count):
    made = []
    for i in range(count):
        name = FAMILIES[i % len(FAMILIES)] % i
        made.append({"id": i + 1, "name": name,
                     "hashString": hashlib.sha1(name.encode()).hexdigest(),
                     "downloadDir": "/var/lib/transmission-daemon/downloads",
                     "sizeWhenDone": 4000000000 + i, "leftUntilDone": 0 if i % 3 else 1000 + i,
                     "uploadedEver": 123456789 * (i % 7), "peersConnected": i % 5,
                     "rateUpload": (i % 4) * 1000, "isStalled": i % 2 == 0, "error": 0,
                     "metadataPercentComplete": 1})
    return made


def transfer(port, jsonrpc):
    """Seconds a bare client takes for the handshake and one listing."""
    method = "torrent_get" if jsonrpc else "torrent-get"
    fields = [snake_case(f) for f in REMOVE_FIELDS] if jsonrpc else REMOVE_FIELDS
    body = (b'{"jsonrpc":"2.0","method":"%s","params":{"fields":%s},"id":1}' if jsonrpc else
            b'{"method":"%s","arguments":{"fields":%s},"tag":1}') % (
        method.encode(), ("[%s]" % ",".join('"%s"' % f for f in fields)).encode())
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port)) as conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for session in (b"", SESSION.encode()):
            conn.sendall(b"POST /transmission/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         b"X-Transmission-Session-Id: %s\r\nContent-Length: %d\r\n\r\n%s"
                         % (session, len(body), body))
            pending = b""
            while b"\r\n\r\n" not in pending:
                pending += conn.recv(65536)
            head, got = pending.split(b"\r\n\r\n", 1)
            length = int(head.lower().split(b"content-length:")[1].split(b"\r\n")[0])
            received = len(got)
            while received < length:
                received += len(conn.recv(1 << 20))
    return time.monotonic() - started


def measured(command, env):
    """(rc, seconds, peak KiB, stdout, stderr) of one run under GNU time, its
    output in files."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as figures:
        started = time.monotonic()
        proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", figures.name, *command], env=env,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        communicate_bounded(proc, RUN_TIMEOUT)
        elapsed = time.monotonic() - started
        lines = figures.read().split()
        out.seek(0)
        err.seek(0)
        return proc.returncode, elapsed, int(lines[-1]) if lines else -1, out.read(), err.read()


def total_row(table):
    """The first two columns of the last row of status's table."""
    lines = table.decode().splitlines()
    return lines[-1].split()[:2] if lines else []


def parse_figures(path):
    """(ms, peak KiB) of one whole parse of the file."""
    done = subprocess.run([PARSE, path], capture_output=True, check=True, text=True)
    words = done.stdout.split()
    return float(words[words.index("in") + 1]), int(words[words.index("peak") + 1])


def spread(values, form):
    return "%s (%s-%s)" % (form % statistics.median(values), form % min(values), form % max(values))


def one_size(count, jsonrpc, repeat, scratch):
    made = torrents(count)
    debian = sorted(t["name"] for t in made if t["name"].startswith("debian-"))
    objects = listing_bytes(made, REMOVE_FIELDS, False, jsonrpc)
    table = listing_bytes(made, STATUS_FIELDS, True, jsonrpc)
    rows = {}
    with InstantDaemon(jsonrpc, objects, table) as daemon:
        paths = {}
        for form, body in (("objects", daemon.bodies[False]), ("table", daemon.bodies[True])):
            paths[form] = os.path.join(scratch, form + ".json")
            with open(paths[form], "wb") as f:
                f.write(body + b"1}")
        env = {"PATH": PATH, "HOME": scratch, **fake_daemon_env(daemon.port)}
        figures = {k: [] for k in ("start", "transfer", "parse", "parse_peak", "table_parse",
                                   "table_peak", "remove", "remove_peak", "status",
                                   "status_peak")}
        for repetition in range(repeat + 1):
            seconds = transfer(daemon.port, jsonrpc)
            rc, start_s, _, _, _ = measured([BINARY, "list"], env)
            parse_ms, parse_peak = parse_figures(paths["objects"])
            table_ms, table_peak = parse_figures(paths["table"])
            rc, remove_s, remove_peak, _, err = measured([BINARY, "remove", "-distro", "debian"],
                                                         env)
            removed = sorted(m.removesuffix(b" removed").decode() for m in log_messages(err))
            if rc != 0 or removed != debian:
                raise SystemExit("remove: status %d, %d of the %d Debian torrents removed"
                                 % (rc, len(removed), len(debian)))
            rc, status_s, status_peak, out, _ = measured([BINARY, "status"], env)
            if rc != 0 or total_row(out) != ["total", str(count)]:
                raise SystemExit("status: status %d, %r" % (rc, out[-300:]))
            if repetition == 0:
                continue
            for key, value in (("start", start_s * 1000), ("transfer", seconds * 1000), ("parse", parse_ms),
                               ("parse_peak", parse_peak), ("table_parse", table_ms),
                               ("table_peak", table_peak), ("remove", remove_s * 1000),
                               ("remove_peak", remove_peak), ("status", status_s * 1000),
                               ("status_peak", status_peak)):
                figures[key].append(value)
    rows["remove"] = [(f, r) for f, r in zip(figures["remove"],
                                              [t + p for t, p in zip(figures["transfer"],
                                                                     figures["parse"])])]
    rows["status"] = [(f, r) for f, r in zip(figures["status"],
                                              [t * len(table) / len(objects) + p for t, p in
                                               zip(figures["transfer"], figures["table_parse"])])]
    print("%7d torrents, %-8s  objects %5.1f MB, table %5.1f MB" % (
        count, "JSON-RPC" if jsonrpc else "legacy", len(objects) / 1e6, len(table) / 1e6))
    print("    start-up [ms]          %s   (isoferry list: a run that reads no daemon)"
          % spread(figures["start"], "%.1f"))
    print("    transfer [ms]          %s" % spread(figures["transfer"], "%.1f"))
    print("    parse objects [ms]     %s   peak %s KiB" % (spread(figures["parse"], "%.1f"),
                                                           spread(figures["parse_peak"], "%d")))
    print("    parse table [ms]       %s   peak %s KiB" % (spread(figures["table_parse"], "%.1f"),
                                                           spread(figures["table_peak"], "%d")))
    for name in ("remove", "status"):
        print("    %-6s [ms]            %s   peak %s KiB   / (transfer + parse) %s" % (
            name, spread(figures[name], "%.1f"), spread(figures[name + "_peak"], "%d"),
            spread([f / r for f, r in rows[name]], "%.2f")))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="2000,20000,100000")
    parser.add_argument("--repeat", type=int, default=9)
    args = parser.parse_args(argv)
    for program in (BINARY, PARSE, GNU_TIME):
        if not os.access(program, os.X_OK):
            print("no %s: build with -DISOFERRY_BENCHMARKS=ON (or set ISOFERRY_BIN, "
                  "ISOFERRY_BENCH_PARSE) and install GNU time" % program, file=sys.stderr)
            return 2
    print("isoferry %s; instant daemon on 127.0.0.1; median (min-max) of %d runs after one "
          "not counted; load average %s" % (BINARY, args.repeat,
                                            " ".join(open("/proc/loadavg").read().split()[:3])))
    with tempfile.TemporaryDirectory(prefix="isoferry-bench-growth-") as scratch:
        for count in (int(s) for s in args.sizes.split(",")):
            for jsonrpc in (False, True):
                one_size(count, jsonrpc, args.repeat, scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
