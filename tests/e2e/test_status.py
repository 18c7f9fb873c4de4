"""status, through the built binary: against a real daemon, and a scripted one.

status asks the daemon once (torrent-get, over one connection) and reports
what it seeds per distribution: a summary row per distribution that has a
torrent, in the order of `list`, then "other" (when some torrent is no
distribution's) and "total"; with -distro a row per torrent of that
distribution, newest first; with -json the same as one JSON document.

The expected tables are put together here from the figures a torrent was
given (or the real daemon reports), by rules written out in this file: IEC
units with one decimal below ten, whole percents rounded down, two-decimal
ratios, cells two spaces apart, text left and numbers right, no trailing
spaces. Literal texts pin those rules down where the figures are fixed.
"""

import base64
import hashlib
import json
import os
import shutil
import tempfile
import threading
import time
import unittest
from fractions import Fraction

from e2e.fixtures import covered
from e2e.harness import BinaryCase, log_messages, run
from support import torrent
from support.daemon import TransmissionDaemon, free_port
from support.fake_daemon import FakeDaemon
from support.tcp_relay import RpcConnectionCounter
from support.tracker import LoopbackTracker, failing, warning

FIELDS = ["id", "name", "hashString", "sizeWhenDone", "leftUntilDone", "uploadedEver",
          "peersConnected", "rateUpload", "addedDate", "status", "isStalled", "error",
          "errorString", "labels", "metadataPercentComplete", "downloadDir"]
# What the summary's sums need of those.
SUM_FIELDS = {"name", "sizeWhenDone", "leftUntilDone", "uploadedEver", "peersConnected",
              "rateUpload", "isStalled", "error", "metadataPercentComplete"}


def distros():
    """[(word, marker)] of every distribution that has a fixture, in the
    order of `list`: the marker a torrent's name opens with (raspios's names
    open with the image's date)."""
    return [(word, fixture.marker) for word, fixture in covered()]


def words():
    """Every distribution's word, in the order of `list`."""
    return [word for word, _ in distros()]

KiB, MiB, GiB, TiB, PiB, EiB = 1 << 10, 1 << 20, 1 << 30, 1 << 40, 1 << 50, 1 << 60
MOST = (1 << 64) - 1

USAGE = (b"Usage of status:\n"
         b"  -distro string\n"
         b"    \tDistro whose torrents to list (default: a row per distro)\n"
         b"  -json\n"
         b"    \tPrint the report as JSON\n")

COUNT_KEYS = ["torrents", "size", "downloaded", "uploaded", "ratio", "peers", "upload_rate",
              "stalled_or_error", "size_unknown"]
TORRENT_KEYS = ["name", "hash", "state", "size", "size_known", "downloaded", "uploaded", "ratio",
                "peers", "upload_rate", "added_date", "error", "warning", "labels"]
STATES = {0: "paused", 1: "queued", 2: "checking", 3: "queued", 4: "downloading",
          5: "queued", 6: "seeding"}

GET_FAILED = b"'torrent-get' rpc method failed: "


# --- how the report shows figures --------------------------------------------

def _nearest(value: Fraction) -> int:
    """`value` rounded to the nearest whole number. An exact half has no
    agreed way to round, so a case that lands on one is a badly chosen case."""
    whole, rest = divmod(value, 1)
    if rest == Fraction(1, 2):
        raise ValueError("%s lies half-way: choose other figures" % value)
    return int(whole) + (rest > Fraction(1, 2))


def iec(n: int) -> str:
    """n bytes in IEC units: "N B" below 1024, one decimal below ten, whole
    numbers from ten, and the next unit where the figure would be 1024."""
    if n < 1024:
        return "%d B" % n
    units = ["KiB", "MiB", "GiB", "TiB", "PiB", "EiB"]
    for power, unit in enumerate(units, 1):
        value = Fraction(n, 1024 ** power)
        if value >= 1024 and unit != units[-1]:
            continue
        if value < 10:
            tenths = _nearest(value * 10)
            if tenths < 100:
                return "%d.%d %s" % (tenths // 10, tenths % 10, unit)
        whole = _nearest(value)
        if whole < 1024 or unit == units[-1]:
            return "%d %s" % (whole, unit)
    raise AssertionError("unreachable")


def done(downloaded: int, size: int, sizes_known=True) -> str:
    """Whole percent held, rounded down: only what is complete shows 100%,
    never what holds a torrent whose size is not known yet."""
    if size == 0:
        return "-"
    return "%d%%" % min(downloaded * 100 // size, 100 if sizes_known else 99)


def ratio(uploaded: int, size: int) -> str:
    if size == 0:
        return "-"
    hundredths = _nearest(Fraction(uploaded, size) * 100)
    return "%d.%02d" % divmod(hundredths, 100)


def table(aligns: str, rows) -> bytes:
    """Rows of cells ("L"/"R" per column), two spaces apart, no trailing
    spaces; a row that is a plain string is a note line printed as it is."""
    grid = [r for r in rows if not isinstance(r, str)]
    widths = [max(len(r[i].encode()) for r in grid) for i in range(len(aligns))]
    lines = []
    for row in rows:
        if isinstance(row, str):
            lines.append(row)
            continue
        cells = []
        for cell, width, align in zip(row, widths, aligns):
            pad = " " * (width - len(cell.encode()))
            cells.append(pad + cell if align == "R" else cell + pad)
        lines.append("  ".join(cells).rstrip(" "))
    return ("\n".join(lines) + "\n").encode()


SUMMARY_HEADER = ["distribution", "torrents", "size", "done", "uploaded", "ratio", "peers",
                  "rate", "stalled/error"]
DISTRO_HEADER = ["size", "done", "uploaded", "ratio", "peers", "state", "name"]


class Reading:
    """One torrent as status should read it (the lenient reading done)."""

    def __init__(self, name="", hash="", size=0, downloaded=0, uploaded=0, peers=0, rate=0,
                 added=0, state="unknown", stalled=False, error=None, shown=None, labels=(),
                 id=0, warning=None, size_known=True):
        self.name, self.hash, self.size, self.downloaded = name, hash, size, downloaded
        self.uploaded, self.peers, self.rate, self.added = uploaded, peers, rate, added
        self.id, self.warning, self.size_known = id, warning, size_known
        self.state, self.stalled, self.error = state, stalled, error
        self.labels = list(labels)
        self.shown = name if shown is None else shown

    def but(self, **changes):
        out = Reading(**vars(self))
        if "name" in changes and "shown" not in changes:
            changes["shown"] = changes["name"]
        for key, value in changes.items():
            setattr(out, key, value)
        return out

    @property
    def troubled(self):
        return self.stalled or self.error is not None


def sums(readings):
    """The totals of a group; every sum stops at the most 64 bits hold."""
    def total(values):
        return min(sum(values), MOST)
    return {"torrents": len(readings),
            "size": total(r.size for r in readings),
            "downloaded": total(r.downloaded for r in readings),
            "uploaded": total(r.uploaded for r in readings),
            "peers": total(r.peers for r in readings),
            "upload_rate": total(r.rate for r in readings),
            "stalled_or_error": sum(1 for r in readings if r.troubled),
            "size_unknown": sum(1 for r in readings if not r.size_known)}


def summary_row(label, s):
    return [label, str(s["torrents"]), iec(s["size"]), group_done(s),
            iec(s["uploaded"]), ratio(s["uploaded"], s["size"]), str(s["peers"]),
            iec(s["upload_rate"]) + "/s", str(s["stalled_or_error"])]


def group_done(s):
    return done(s["downloaded"], s["size"], s["size_unknown"] == 0)


def summary_text(groups) -> bytes:
    """groups: {word or None (other): [Reading]}."""
    rows = [SUMMARY_HEADER]
    for word in words():
        if groups.get(word):
            rows.append(summary_row(word, sums(groups[word])))
    if groups.get(None):
        rows.append(summary_row("other", sums(groups[None])))
    rows.append(summary_row("total", sums([r for g in groups.values() for r in g])))
    return table("LRRRRRRRR", rows)


def newest_first(readings):
    """Newest addedDate first; of one second, the highest id (the daemon
    numbers its adds in order) first; the daemon's order for the rest."""
    return sorted(readings, key=lambda r: (r.added, r.id), reverse=True)


def distro_text(word, readings) -> bytes:
    """The -distro table; `readings` in the order they should show."""
    rows = [DISTRO_HEADER]
    for r in readings:
        rows.append([iec(r.size), done(r.downloaded, r.size, r.size_known), iec(r.uploaded),
                     ratio(r.uploaded, r.size), str(r.peers), r.state, r.shown])
        if r.labels:
            rows.append(("    labels: " + ", ".join(map(shown_error, r.labels))).rstrip(" "))
        if r.error is not None:
            rows.append(("    error: " + shown_error(r.error)).rstrip(" "))
        if r.warning is not None:
            rows.append(("    warning: " + shown_error(r.warning)).rstrip(" "))
    s = sums(readings)
    count = "%d %s %s" % (s["torrents"], word, "torrent" if s["torrents"] == 1 else "torrents")
    rows.append([iec(s["size"]), group_done(s), iec(s["uploaded"]),
                 ratio(s["uploaded"], s["size"]), str(s["peers"]), "", "total: " + count])
    return table("RRRRRLL", rows)


def shown_error(text):
    """The error texts and labels of these tests hold only these
    unprintable bytes."""
    return text.replace("\x1b", "\\x1b").replace("\n", "\\n").replace("\a", "\\a")


def json_counts(s):
    out = dict(s)
    out["ratio"] = None if s["size"] == 0 else s["uploaded"] / s["size"]
    return {key: out[key] for key in COUNT_KEYS}


def json_torrent(r):
    return {"name": r.name, "hash": r.hash, "state": r.state, "size": r.size,
            "size_known": r.size_known, "downloaded": r.downloaded, "uploaded": r.uploaded,
            "ratio": None if r.size == 0 else r.uploaded / r.size, "peers": r.peers,
            "upload_rate": r.rate, "added_date": r.added, "error": r.error,
            "warning": r.warning, "labels": r.labels}


class StatusCase(BinaryCase):
    def assertJsonDocument(self, out, groups, only=None, listed=None):
        """stdout is the JSON report of `groups`; with `only` (a word) its one
        entry lists `listed` (Readings, in order) under torrent_list."""
        document = json.loads(out)
        self.assertEqual(out, (json.dumps(document, indent=2, ensure_ascii=False)
                               + "\n").encode(), "not 2-space indented")
        self.assertEqual(list(document), ["distributions", "other", "total"])
        shown = [only] if only else [w for w in words() if groups.get(w)]
        self.assertEqual([d["distribution"] for d in document["distributions"]], shown)
        for entry, word in zip(document["distributions"], shown):
            keys = ["distribution"] + COUNT_KEYS + (["torrent_list"] if only else [])
            self.assertEqual(list(entry), keys)
            self.assertEqual({k: entry[k] for k in COUNT_KEYS},
                             json_counts(sums(groups.get(word, []))), word)
        for label, readings in (("other", groups.get(None, [])),
                                ("total", [r for g in groups.values() for r in g])):
            self.assertEqual(list(document[label]), COUNT_KEYS)
            self.assertEqual(document[label], json_counts(sums(readings)), label)
        if only:
            got = document["distributions"][0]["torrent_list"]
            for item in got:
                self.assertEqual(list(item), TORRENT_KEYS)
            self.assertEqual(got, [json_torrent(r) for r in listed])
        return document


# --- the real daemon ---------------------------------------------------------

# How a torrent is put into the daemon, and what the daemon then reports.
COMPLETE = "complete"        # its data lies in the download dir: seeding
PARTIAL = "partial"          # the first two of its five pieces lie there
NO_DATA = "no data"          # nothing on disk: downloading from no one
PAUSED = "paused"            # no data, added paused
MAGNET = "magnet"            # no metadata: a size of 0
PAUSED_MAGNET = "paused magnet"
# Its loopback tracker answers every announce with a failure.
REFUSED = "tracker refuses"
# Its data is complete and its loopback tracker answers with a warning: it
# seeds on, warned.
WARNED = "tracker warns"

PIECE = 16384
PARTIAL_HELD = 2 * PIECE
# Unprintable bytes in what the daemon passes on from its tracker.
TRACKER_FAILURE = "\x1b[31mtorrent not registered\nhere"
TRACKER_WARNING = "tracker is busy, announce later"

# (name, the distribution it is counted under, how it is seeded, size).
# The debian torrents are added in this order, some of them (or all) in one
# second of the daemon's clock: their ids say their order.
SEEDS = [
    ("debian-12.5.0-amd64-netinst.iso", "debian", COMPLETE, 70000),
    ("debian-12.5.0-amd64-DVD-1.iso", "debian", NO_DATA, 3900000000),
    ("debian-11.9.0-i386-netinst.iso", "debian", PARTIAL, 70000),
    ("debian-edu-12.5.0-amd64.iso", "debian", REFUSED, 1500000),
    ("DEBIAN_12.4.0_source", "debian", PAUSED_MAGNET, 0),
    ("Fedora-Workstation-Live-x86_64-40", "fedora", COMPLETE, 100000),
    ("Fedora-Server-dvd-x86_64-40", "fedora", WARNED, 60000),
    ("Rocky-9.3-x86_64-minimal.iso", "rocky", PAUSED, 2 * GiB),
    ("kali-linux-2024.1-installer-amd64.iso", "kali", MAGNET, 0),
    ("kali-linux-2024.1-live-amd64.iso", "kali", COMPLETE, 50000),
    ("NixOS", "nixos", COMPLETE, 20000),
    # Other people's torrents that merely hold a marker.
    ("Rocky.1976.1080p.BluRay.x264", None, MAGNET, 0),
    ("my-nixos-dotfiles-backup", None, COMPLETE, 30000),
    ("debianista-notes.txt", None, NO_DATA, 5000),
]
SETTLE_TIMEOUT = 30.0
# The labels some of them carry, in the order given; the others have none.
SEED_LABELS = {
    "debian-12.5.0-amd64-netinst.iso": ["isoferry"],
    "debian-12.5.0-amd64-DVD-1.iso": ["keep", "isoferry", "\x1b[31mred"],
    "Rocky-9.3-x86_64-minimal.iso": ["caf\u00e9 au lait"],
}


def metainfo(name, size, data=None, announce=None) -> bytes:
    """A single-file .torrent: over `data` when given, else with made-up
    piece hashes (nothing on disk will ever match them)."""
    info = {"name": name, "length": size, "piece length": PIECE if data else 1 << 22}
    count = -(-size // info["piece length"])
    if data is not None:
        info["pieces"] = b"".join(hashlib.sha1(data[i:i + PIECE]).digest()
                                  for i in range(0, size, PIECE))
    else:
        info["pieces"] = b"".join(hashlib.sha1(b"%s:%d" % (name.encode(), i)).digest()
                                  for i in range(count))
    meta = {"info": info}
    if announce is not None:
        assert announce.startswith("http://127.0.0.1:"), announce
        meta["announce"] = announce
    return torrent.bencode(meta)


def reading_of(entry):
    """A Reading of a well-formed torrent-get entry of the real daemon: its
    error 1 is a tracker's warning, 2 and 3 are errors."""
    size = entry["sizeWhenDone"]
    in_error, warned = entry["error"] > 1, entry["error"] == 1
    if in_error:
        state = "error"
    elif entry["isStalled"]:
        state = "stalled"
    else:
        state = STATES.get(entry["status"], "unknown")
    return Reading(name=entry["name"], hash=entry["hashString"], size=size,
                   downloaded=size - min(size, entry["leftUntilDone"]),
                   uploaded=entry["uploadedEver"], peers=entry["peersConnected"],
                   rate=entry["rateUpload"], added=entry["addedDate"], state=state,
                   stalled=entry["isStalled"],
                   error=entry["errorString"] if in_error else None,
                   warning=entry["errorString"] if warned else None,
                   size_known=entry["metadataPercentComplete"] >= 1,
                   shown=entry["name"].replace("\x1b", "\\x1b").replace("\n", "\\n"),
                   labels=entry["labels"], id=entry["id"])


class QueuelessDaemon(TransmissionDaemon):
    """The suite's daemon with no download queue: every torrent that can
    download does, so none waits in a queue for a slot at random."""

    def settings(self):
        return dict(super().settings(), **{"download-queue-enabled": False})


class StatusRealDaemonTest(StatusCase):
    """One daemon holds every kind of torrent; the tests only read it."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="isoferry-status-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.trackers = {
            REFUSED: LoopbackTracker(failing(TRACKER_FAILURE)),
            WARNED: LoopbackTracker(warning(TRACKER_WARNING))}
        for tracker in cls.trackers.values():
            cls.addClassCleanup(tracker.stop)
        # No proxy: the daemon's one fetch, the announce, goes to the tracker.
        cls.daemon = QueuelessDaemon(os.path.join(cls.tmp, "daemon")).start()
        cls.addClassCleanup(cls.daemon.stop)
        for name, _, how, size in SEEDS:
            cls.seed(name, how, size)
        for t in cls.torrent_get():
            if t["name"] in SEED_LABELS:
                cls.daemon.set_labels([t["hashString"]], SEED_LABELS[t["name"]])
        cls.wait_settled()

    @classmethod
    def seed(cls, name, how, size):
        daemon = cls.daemon
        if how in (MAGNET, PAUSED_MAGNET):
            link = torrent.magnet(hashlib.sha1(name.encode()).hexdigest(), name)
            daemon.rpc("torrent-add", {"filename": link, "paused": how == PAUSED_MAGNET})
            return
        data = None
        if how in (COMPLETE, PARTIAL, WARNED):
            data = torrent.make_data_file(cls.tmp, name, size)
            with open(os.path.join(daemon.download_dir, name), "wb") as f:
                f.write(data[:PARTIAL_HELD] if how == PARTIAL else data)
        announce = cls.trackers[how].announce if how in cls.trackers else None
        meta = metainfo(name, size, data, announce)
        daemon.rpc("torrent-add", {"metainfo": base64.b64encode(meta).decode(),
                                   "paused": how == PAUSED})

    @classmethod
    def wait_settled(cls):
        """Until every torrent is in the state its seeding aims at."""
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while True:
            listed = cls.torrent_get()
            wrong = [(t["name"], how, t) for name, _, how, size in SEEDS
                     for t in listed if t["name"] == name and not cls.settled(t, how, size)]
            if len(listed) == len(SEEDS) and not wrong:
                return
            if time.monotonic() > deadline:
                raise AssertionError("the daemon's torrents did not settle: %r" % wrong)
            time.sleep(0.1)

    @staticmethod
    def settled(t, how, size):
        left = {COMPLETE: 0, WARNED: 0, PARTIAL: size - PARTIAL_HELD}.get(how, size)
        status = {COMPLETE: 6, WARNED: 6, PAUSED: 0, PAUSED_MAGNET: 0}.get(how, 4)
        error = {REFUSED: (2, TRACKER_FAILURE), WARNED: (1, TRACKER_WARNING)}.get(how, (0, ""))
        return ((t["sizeWhenDone"], t["leftUntilDone"], t["status"], t["isStalled"],
                 (t["error"], t["errorString"])) == (size, left, status, False, error))

    @classmethod
    def torrent_get(cls):
        return cls.daemon.rpc("torrent-get", {"fields": FIELDS})["torrents"]

    def groups(self):
        """{word or None: [Reading]} of the daemon's own answer, now."""
        whose = {name: word for name, word, _, _ in SEEDS}
        out = {}
        listed = self.torrent_get()
        self.assertEqual(sorted(t["name"] for t in listed), sorted(whose))
        for entry in listed:
            out.setdefault(whose[entry["name"]], []).append(reading_of(entry))
        return out

    def status(self, *args, port=None):
        env = self.daemon.rpc_env()
        if port is not None:
            env["TX_RPC_PORT"] = str(port)
        code, out, err = run(["status", *args], env)
        self.assertEqual((code, err), (0, b""), out)
        return out

    def test_summary_table(self):
        groups = self.groups()
        self.assertEqual([w for w in words() if groups.get(w)],
                         ["debian", "fedora", "kali", "nixos", "rocky"])
        self.assertEqual(self.status(), summary_text(groups))

    def test_distribution_tables(self):
        groups = self.groups()
        debian = newest_first(groups["debian"])
        self.assertEqual([r.name for r in debian],
                         [name for name, word, _, _ in reversed(SEEDS) if word == "debian"])
        # Each state the daemon reached shows, and the tracker's text shows
        # escaped under the torrent in error.
        self.assertEqual([r.state for r in debian],
                         ["paused", "error", "downloading", "downloading", "seeding"])
        for word in ["debian", "fedora", "rocky", "nixos", "kali", "tails"]:
            with self.subTest(word):
                self.assertEqual(self.status("-distro", word),
                                 distro_text(word, newest_first(groups.get(word, []))))

    def test_labels_show_escaped_under_their_row(self):
        """The daemon's labels of each torrent, in its order, as it keeps
        them: a line under the torrent's row, only for one that has any."""
        self.assertEqual({r.name: r.labels for rs in self.groups().values() for r in rs
                          if r.labels}, SEED_LABELS)
        lines = self.status("-distro", "debian").split(b"\n")
        labelled = [i for i, line in enumerate(lines) if line.startswith(b"    labels: ")]
        self.assertEqual([(lines[i - 1].split()[-1], lines[i]) for i in labelled], [
            (b"debian-12.5.0-amd64-DVD-1.iso", b"    labels: keep, isoferry, \\x1b[31mred"),
            (b"debian-12.5.0-amd64-netinst.iso", b"    labels: isoferry")])
        self.assertNotIn(b"\x1b", b"\n".join(lines))
        document = json.loads(self.status("-json", "-distro", "rocky"))
        self.assertEqual([t["labels"] for t in document["distributions"][0]["torrent_list"]],
                         [["caf\u00e9 au lait"]])

    def test_tracker_failure_shows_escaped_under_its_row(self):
        lines = self.status("-distro", "debian").split(b"\n")
        error = [i for i, line in enumerate(lines) if line.startswith(b"    error: ")]
        self.assertEqual([lines[i] for i in error],
                         [b"    error: \\x1b[31mtorrent not registered\\nhere"])
        self.assertEqual(lines[error[0] - 1].split()[-2:],
                         [b"error", b"debian-edu-12.5.0-amd64.iso"])
        self.assertNotIn(b"\x1b", b"\n".join(lines))

    def test_tracker_warning_is_no_error(self):
        """A tracker's warning (the daemon's error 1) shows under its row; the
        torrent seeds on and counts under no stalled/error."""
        lines = self.status("-distro", "fedora").split(b"\n")
        self.assertEqual([line for line in lines if line.startswith(b"    ")],
                         [b"    warning: tracker is busy, announce later"])
        warned = lines.index(b"    warning: tracker is busy, announce later")
        self.assertEqual(lines[warned - 1].split()[-2:],
                         [b"seeding", b"Fedora-Server-dvd-x86_64-40"])
        (fedora,) = [line.split() for line in self.status().split(b"\n")
                     if line.startswith(b"fedora ")]
        self.assertEqual((fedora[1], fedora[-1]), (b"2", b"0"))
        document = json.loads(self.status("-json", "-distro", "fedora"))
        (entry,) = document["distributions"]
        self.assertEqual(entry["stalled_or_error"], 0)
        self.assertEqual([(t["state"], t["error"], t["warning"]) for t in entry["torrent_list"]],
                         [("seeding", None, TRACKER_WARNING), ("seeding", None, None)])

    def test_magnet_without_metadata_is_not_done(self):
        """Kali holds a complete torrent and a magnet whose metadata never
        comes (the daemon says a size of 0 for it): it is not done."""
        (kali,) = [line.split() for line in self.status().split(b"\n")
                   if line.startswith(b"kali ")]
        self.assertEqual(kali[1:5], [b"2", b"49", b"KiB", b"99%"])
        lines = self.status("-distro", "kali").split(b"\n")
        self.assertEqual([line.split()[2] for line in lines[1:4]], [b"100%", b"-", b"99%"])
        document = json.loads(self.status("-json", "-distro", "kali"))
        (entry,) = document["distributions"]
        self.assertEqual((entry["size_unknown"], entry["size"], entry["downloaded"]),
                         (1, 50000, 50000))
        self.assertEqual([t["size_known"] for t in entry["torrent_list"]], [True, False])

    def test_json_against_the_daemons_own_answer(self):
        groups = self.groups()
        self.assertJsonDocument(self.status("-json"), groups)
        for word in ["debian", "fedora", "kali", "nixos", "tails"]:
            with self.subTest(word):
                document = self.assertJsonDocument(
                    self.status("-json", "-distro", word), groups, only=word,
                    listed=newest_first(groups.get(word, [])))
                if word == "debian":
                    errors = [t["error"] for t in document["distributions"][0]["torrent_list"]]
                    self.assertEqual(errors, [None, TRACKER_FAILURE, None, None, None])

    def test_one_connection_per_run(self):
        # The daemon first answers 409 with a session id: the retry must go
        # over the same connection.
        for args in [[], ["-json"], ["-distro", "debian"], ["-json", "-distro", "rocky"]]:
            with self.subTest(args=args), RpcConnectionCounter(self.daemon.port) as counter:
                self.assertTrue(self.status(*args, port=counter.port))
                self.assertEqual(counter.connections, 1)


# --- a scripted daemon ---------------------------------------------------------

MISSING = object()  # a field left out of the answer


def listing(*entries):
    return {"echo_tag": True,
            "body": {"result": "success", "arguments": {"torrents": list(entries)}}}


def rpc_env(port):
    """TX_RPC_ settings for a daemon at `port`, and every proxy variable
    pointing there too, so anything the binary sends lands in its log."""
    proxy = "http://127.0.0.1:%d" % port
    env = {name: proxy for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                    "all_proxy", "ALL_PROXY")}
    env.update(NO_PROXY="", no_proxy="", TX_RPC_URL="127.0.0.1", TX_RPC_PORT=str(port),
               TX_RPC_USER="user", TX_RPC_PASS="pass", TX_RPC_USE_HTTPS="false")
    return env


class RawFakeDaemon(FakeDaemon):
    """Also answers a step {"raw_bytes": b"..."}: bytes that no JSON text
    made here could hold, with {TAG} replaced by the request's tag."""

    @staticmethod
    def _body(step, request):
        if "raw_bytes" not in step:
            return FakeDaemon._body(step, request)
        tag = (request["json"] or {}).get("tag")
        return step["raw_bytes"].replace(b"{TAG}", json.dumps(tag).encode())


HASH = "0123456789abcdef0123456789abcdef01234567"
BASE = {"id": 1, "name": "debian-12.5.0-amd64-netinst.iso", "hashString": HASH,
        "sizeWhenDone": 2 * MiB, "leftUntilDone": MiB // 2, "uploadedEver": 3 * MiB,
        "peersConnected": 4, "rateUpload": 2048, "addedDate": 1700000000, "status": 6,
        "isStalled": False, "error": 0, "errorString": "", "labels": [],
        "metadataPercentComplete": 1}
BASE_READING = Reading(name=BASE["name"], hash=HASH, size=2 * MiB, downloaded=3 * MiB // 2,
                       uploaded=3 * MiB, peers=4, rate=2048, added=1700000000, state="seeding",
                       id=1)

# (label, fields changed from BASE, what changes in its reading).
NO_SIZE = {"size": 0, "downloaded": 0}
ODD_FIELDS = [
    ("as sent", {}, {}),
    ("size missing", {"sizeWhenDone": MISSING}, NO_SIZE),
    ("size null", {"sizeWhenDone": None}, NO_SIZE),
    ("size as text", {"sizeWhenDone": "2097152"}, NO_SIZE),
    ("size negative", {"sizeWhenDone": -2 * MiB}, NO_SIZE),
    ("size an object", {"sizeWhenDone": {"bytes": 2 * MiB}}, NO_SIZE),
    ("size a whole float", {"sizeWhenDone": 2097152.0}, {}),
    ("size 1e30", {"sizeWhenDone": 1e30, "leftUntilDone": 0},
     {"size": MOST, "downloaded": MOST}),
    ("size 2^64+1", {"sizeWhenDone": 2 ** 64 + 1}, {"size": MOST, "downloaded": MOST - MiB // 2}),
    ("left missing", {"leftUntilDone": MISSING}, {"downloaded": 2 * MiB}),
    ("left negative", {"leftUntilDone": -1}, {"downloaded": 2 * MiB}),
    ("left past the size", {"leftUntilDone": 3 * MiB}, {"downloaded": 0}),
    ("left a float", {"leftUntilDone": 1048576.75}, {"downloaded": MiB}),
    ("uploaded a fraction", {"uploadedEver": 1536.9}, {"uploaded": 1536}),
    ("uploaded 1e30", {"uploadedEver": 1e30}, {"uploaded": MOST}),
    ("uploaded 2^64+1", {"uploadedEver": 2 ** 64 + 1}, {"uploaded": MOST}),
    ("uploaded true", {"uploadedEver": True}, {"uploaded": 0}),
    ("peers 2^64-1", {"peersConnected": MOST}, {"peers": MOST}),
    ("peers 2^64+1", {"peersConnected": 2 ** 64 + 1}, {"peers": MOST}),
    ("peers a float", {"peersConnected": 7.0}, {"peers": 7}),
    ("peers a negative float", {"peersConnected": -3.5}, {"peers": 0}),
    ("rate as text", {"rateUpload": "2048"}, {"rate": 0}),
    ("rate null", {"rateUpload": None}, {"rate": 0}),
    ("added missing", {"addedDate": MISSING}, {"added": 0}),
    ("added negative", {"addedDate": -5}, {"added": 0}),
    ("hash missing", {"hashString": MISSING}, {"hash": ""}),
    ("hash a number", {"hashString": 12345}, {"hash": ""}),
    ("hash of a megabyte", {"hashString": "x" * (1 << 20)},
     {"hash": "x" * 4096 + "...[%d more bytes]" % ((1 << 20) - 4096)}),
    ("unknown status code", {"status": 7}, {"state": "unknown"}),
    ("status past 64 bits", {"status": 2 ** 64 + 6}, {"state": "unknown"}),
    ("stalled", {"isStalled": True}, {"state": "stalled", "stalled": True}),
    ("stalled as text", {"isStalled": "true"}, {}),
    ("stalled as a number", {"isStalled": 1}, {}),
    ("stalled null", {"isStalled": None}, {}),
    ("in error", {"error": 2, "errorString": "Tracker gave HTTP response code 404"},
     {"state": "error", "error": "Tracker gave HTTP response code 404"}),
    ("in error and stalled", {"error": 3, "isStalled": True, "errorString": "No data found"},
     {"state": "error", "stalled": True, "error": "No data found"}),
    ("error code as text", {"error": "2", "errorString": "ignored"}, {}),
    ("error code negative", {"error": -1, "errorString": "ignored"}, {}),
    ("tracker warning", {"error": 1, "errorString": "tracker is busy, announce later"},
     {"warning": "tracker is busy, announce later"}),
    ("tracker warning and stalled", {"error": 1, "isStalled": True, "errorString": "busy"},
     {"state": "stalled", "stalled": True, "warning": "busy"}),
    ("warning code a float", {"error": 1.0, "errorString": "a warning"},
     {"warning": "a warning"}),
    ("error code a float", {"error": 2.0, "errorString": "an error"},
     {"state": "error", "error": "an error"}),
    ("error code the daemon has none of", {"error": 4, "errorString": "odd"},
     {"state": "error", "error": "odd"}),
    ("warning with escapes", {"error": 1, "errorString": "\x1b[2Jbusy\nline"},
     {"warning": "\x1b[2Jbusy\nline"}),
    ("metadata not whole", {"metadataPercentComplete": 0.5}, {"size_known": False}),
    ("metadata none", {"metadataPercentComplete": 0}, {"size_known": False}),
    ("metadata missing", {"metadataPercentComplete": MISSING}, {}),
    ("metadata whole as a float", {"metadataPercentComplete": 1.0}, {}),
    ("metadata as text", {"metadataPercentComplete": "0"}, {}),
    ("metadata null", {"metadataPercentComplete": None}, {}),
    ("metadata not whole and the rest held",
     {"metadataPercentComplete": 0.5, "leftUntilDone": 0},
     {"size_known": False, "downloaded": 2 * MiB}),
    ("error text with escapes", {"error": 2, "errorString": "\x1b]0;owned\x07 \x1b[2Jgone\nline"},
     {"state": "error", "error": "\x1b]0;owned\x07 \x1b[2Jgone\nline"}),
    ("labels", {"labels": ["keep", "isoferry"]}, {"labels": ["keep", "isoferry"]}),
    ("labels escaped", {"labels": ["\x1b[31mred", "two\nlines", "caf\u00e9"]},
     {"labels": ["\x1b[31mred", "two\nlines", "caf\u00e9"]}),
    ("labels missing", {"labels": MISSING}, {}),
    ("labels a text", {"labels": "keep"}, {}),
    ("labels an object", {"labels": {"keep": True}}, {}),
    ("labels with others than texts", {"labels": [7, "keep", None, ["x"], {"a": 1}]},
     {"labels": ["keep"]}),
    ("name with an escape and a newline",
     {"name": "debian-\x1b[31mred\n2099/01/01 00:00:00 forged"},
     {"name": "debian-\x1b[31mred\n2099/01/01 00:00:00 forged",
      "shown": "debian-\\x1b[31mred\\n2099/01/01 00:00:00 forged"}),
]

# (status code, state) for the codes the daemon has, and some it has not.
STATUS_CASES = [(0, "paused"), (1, "queued"), (2, "checking"), (3, "queued"),
                (4, "downloading"), (5, "queued"), (6, "seeding"), (7, "unknown"),
                (99, "unknown"), (2 ** 63, "unknown")]

# A status that is missing, null, of another type or negative reads as 0.
ODD_STATUS = [("missing", MISSING), ("null", None), ("text", "6"), ("negative", -4)]


def entry_with(changes, base=BASE):
    out = dict(base)
    for key, value in changes.items():
        if value is MISSING:
            out.pop(key, None)
        else:
            out[key] = value
    return out


# The summary of test_summary_whole_text's answer.
MIXED_SUMMARY = (
    "distribution  torrents     size  done  uploaded  ratio  peers       rate  stalled/error\n"
    "almalinux            1  9.5 GiB  100%   1.0 KiB   0.00      2   10 KiB/s              0\n"
    "rocky                3   13 GiB   90%    20 GiB   1.52      6  1.0 MiB/s              2\n"
    "tails                1  1.3 GiB  100%       0 B   0.00      0      0 B/s              0\n"
    "other                1  700 MiB  100%   350 MiB   0.50      1    100 B/s              0\n"
    "total                6   25 GiB   94%    21 GiB   0.83      9  1.0 MiB/s              2\n"
)


class StatusFakeDaemonTest(StatusCase):
    def setUp(self):
        self.fakes = {}
        self.addCleanup(self.close_fakes)

    def close_fakes(self):
        # Each close waits a moment for its acceptor: all at once, not in turn.
        closing = [threading.Thread(target=fake.close) for fake in self.fakes.values()]
        for thread in closing:
            thread.start()
        for thread in closing:
            thread.join()

    def fake(self, steps, daemon):
        """The scripted daemon of this test that answers with `steps`; one
        per script, so every run against the same script meets the same one."""
        key = (daemon, repr(steps))
        if key not in self.fakes:
            self.fakes[key] = daemon(steps)
        return self.fakes[key]

    def status(self, steps, *args, daemon=FakeDaemon):
        """(result, requests) of `status args` against a scripted daemon."""
        fake = self.fake(steps, daemon)
        requests, connections = len(fake.requests), fake.connections
        result = run(["status", *args], rpc_env(fake.port))
        sent = fake.requests[requests:]
        self.assertEqual(fake.connections - connections, 1 if sent else 0)
        return result, sent

    def report(self, steps, *args, daemon=FakeDaemon):
        """stdout of a run that must succeed with one torrent-get."""
        (code, out, err), requests = self.status(steps, *args, daemon=daemon)
        self.assertEqual((code, err), (0, b""), out)
        self.assertEqual(len(requests), 1)
        self.assertEqual(requests[0]["path"], "/transmission/rpc")
        self.assertEqual(requests[0]["json"]["method"], "torrent-get")
        asked = requests[0]["json"]["arguments"]["fields"]
        # The daemon's table is the smaller answer.
        self.assertEqual(requests[0]["json"]["arguments"], {"fields": asked, "format": "table"})
        self.assertEqual(len(asked), len(set(asked)), asked)
        if "-distro" in args:
            self.assertEqual(set(asked), set(FIELDS))
        else:
            # The sums need no hash, date, status or error text.
            self.assertLessEqual(SUM_FIELDS, set(asked))
            self.assertLessEqual(set(asked), set(FIELDS))
        return out

    def assertReports(self, steps, reading):
        """The three reports on one debian torrent read as `reading`."""
        self.assertEqual(self.report(steps, "-distro", "debian"),
                         distro_text("debian", [reading]))
        self.assertEqual(self.report(steps), summary_text({"debian": [reading]}))
        self.assertJsonDocument(self.report(steps, "-json", "-distro", "debian"),
                                {"debian": [reading]}, only="debian", listed=[reading])

    def test_odd_fields_are_read_leniently(self):
        for label, changes, read in ODD_FIELDS:
            with self.subTest(label):
                self.assertReports([listing(entry_with(changes))], BASE_READING.but(**read))

    def test_states(self):
        for code, state in STATUS_CASES:
            with self.subTest(status=code):
                self.assertReports([listing(entry_with({"status": code}))],
                                   BASE_READING.but(state=state))

    def test_odd_status_reads_as_unknown(self):
        # No status code, or one that is no number, says nothing of the
        # torrent: it is not shown as paused, which a code 0 means.
        for label, value in ODD_STATUS:
            with self.subTest(label):
                self.assertReports([listing(entry_with({"status": value}))],
                                   BASE_READING.but(state="unknown"))

    def test_invalid_utf8_fails_with_the_byte_escaped(self):
        # A daemon's answer must be UTF-8, as JSON text is (Transmission drops
        # such bytes from names itself). One that is not gets no report, and
        # the error line shows the odd byte escaped, never raw.
        raw = entry_with({"name": "debian-@@-x", "errorString": "bad @@ text", "error": 1})
        body = json.dumps({"result": "success", "arguments": {"torrents": [raw]}})
        body = body.replace("@@", "\udcff").encode("utf-8", "surrogateescape")
        steps = [{"raw_bytes": body[:-1] + b', "tag": {TAG}}',
                  "headers": [["Content-Type", "application/json"]]}]
        for args in (["-json", "-distro", "debian"], ["-distro", "debian"], []):
            with self.subTest(args=args):
                (code, out, err), _ = self.status(steps, *args, daemon=RawFakeDaemon)
                self.assertEqual((code, out), (1, b""), err)
                self.assertNotIn(b"\xff", err)
                self.assertIn(b"can't unmarshall request answer body: ", err)
                self.assertIn(b"debian-\\xff", err)

    def test_no_line_ends_in_a_space(self):
        # (label, the debian torrent's fields changed from BASE)
        cases = [("error without text", {"error": 2, "errorString": MISSING}),
                 ("error text ending in spaces", {"error": 3, "errorString": "timed out  "}),
                 ("warning without text", {"error": 1, "errorString": MISSING}),
                 ("warning ending in spaces", {"error": 1, "errorString": "busy  "}),
                 ("name ending in a space", {"name": "debian-12 "})]
        for label, changes in cases:
            for args in [["-distro", "debian"], []]:
                with self.subTest(label, args=args):
                    out = self.report([listing(entry_with(changes))], *args)
                    self.assertEqual([line for line in out.split(b"\n") if line.endswith(b" ")],
                                     [])
        # A torrent in error without a text is still in error, with an empty
        # text; a warning, warned.
        for changes, shown in [(cases[0][1], ("error", "", None)),
                               (cases[2][1], ("seeding", None, ""))]:
            out = self.report([listing(entry_with(changes))], "-json", "-distro", "debian")
            (listed,) = json.loads(out)["distributions"][0]["torrent_list"]
            self.assertEqual((listed["state"], listed["error"], listed["warning"]), shown)

    def test_summary_whole_text(self):
        # The daemon's order is not the report's; other people's torrents
        # that hold a marker count as other.
        steps = [listing(
            {"name": "tails-amd64-6.0.img", "sizeWhenDone": 1395864371, "leftUntilDone": 0,
             "uploadedEver": 0, "peersConnected": 0, "rateUpload": 0, "status": 5},
            {"name": "Tails.of.the.City.S01", "sizeWhenDone": 700 * MiB, "leftUntilDone": 0,
             "uploadedEver": 350 * MiB, "peersConnected": 1, "rateUpload": 100, "status": 6},
            {"name": "Rocky-9.3-x86_64-dvd.iso", "sizeWhenDone": 10 * GiB, "leftUntilDone": 0,
             "uploadedEver": 20 * GiB, "peersConnected": 5, "rateUpload": MiB, "status": 6,
             "addedDate": 1700000300},
            {"name": "Rocky-8.9-x86_64-minimal.iso", "sizeWhenDone": 5 * GiB // 2,
             "leftUntilDone": 5 * GiB // 4, "peersConnected": 0, "status": 4,
             "isStalled": True, "addedDate": 1700000100},
            {"name": "rocky_9.2_boot.iso", "sizeWhenDone": 1000 * MiB, "leftUntilDone": 0,
             "uploadedEver": 500 * MiB, "peersConnected": 1, "rateUpload": 500, "status": 0,
             "error": 3, "errorString": "No data found!", "addedDate": 1700000200},
            {"name": "AlmaLinux-9.3-x86_64-dvd.iso", "sizeWhenDone": 10200547328,
             "leftUntilDone": 0, "uploadedEver": 1024, "peersConnected": 2,
             "rateUpload": 10240, "status": 6})]
        self.assertEqual(self.report(steps).decode(), MIXED_SUMMARY)
        self.assertEqual(self.report(steps, "-distro", "rocky").decode(), (
            "    size  done  uploaded  ratio  peers  state    name\n"
            "  10 GiB  100%    20 GiB   2.00      5  seeding  Rocky-9.3-x86_64-dvd.iso\n"
            "1000 MiB  100%   500 MiB   0.50      1  error    rocky_9.2_boot.iso\n"
            "    error: No data found!\n"
            " 2.5 GiB   50%       0 B   0.00      0  stalled  Rocky-8.9-x86_64-minimal.iso\n"
            "  13 GiB   90%    20 GiB   1.52      6           total: 3 rocky torrents\n"))

    def test_newest_first(self):
        # (what, [(addedDate, id)] in the daemon's order, the shown order as
        # indexes of that list). Adds of one second go by their ids: the
        # daemon numbers its adds in order.
        cases = [
            ("by date", [(1700000300, 1), (1700000100, 2), (1700000500, 3), (MISSING, 4),
                         (1700000200, 5)], [2, 0, 4, 1, 3]),
            ("one second", [(1700000000, 1), (1700000000, 2), (1700000000, 3)], [2, 1, 0]),
            ("one second, ids in no order", [(1700000000, 5), (1700000000, 9),
                                             (1700000000, 2)], [1, 0, 2]),
            ("ties among others", [(1700000100, 8), (1700000200, 3), (1700000200, 4),
                                   (1700000100, 9)], [2, 1, 3, 0]),
            ("no ids: the daemon's order", [(1700000000, MISSING), (1700000000, MISSING)],
             [0, 1]),
        ]
        for what, listed, shown in cases:
            with self.subTest(what):
                entries = [entry_with({"name": "nixos-%d" % i, "addedDate": added, "id": id})
                           for i, (added, id) in enumerate(listed)]
                expected = [b"nixos-%d" % i for i in shown]
                out = self.report([listing(*entries)], "-distro", "nixos")
                names = [line.rsplit(b"  ", 1)[1] for line in out.split(b"\n")[1:-2]]
                self.assertEqual(names, expected)
                document = json.loads(self.report([listing(*entries)], "-json", "-distro",
                                                  "nixos"))
                self.assertEqual([t["name"].encode() for t in
                                  document["distributions"][0]["torrent_list"]], expected)

    def test_whose_torrent(self):
        # (name, the distribution it counts under, None for other).
        cases = [
            ("AlmaLinux-9.3-x86_64-dvd.iso", "almalinux"), ("almalinux_9", "almalinux"),
            ("ALMALINUX", "almalinux"), ("AlmaLinuxOS-9", None), ("AlmaLinu", None),
            ("debian", "debian"), ("debian.12", None), ("debianista", None),
            ("devuan_daedalus_5.0.1_amd64_desktop.iso", "devuan"),
            ("Fedora-Server-40", "fedora"), ("fedora-40-lowercase", "fedora"),
            ("FreeBSD-14.0-RELEASE-amd64-disc1.iso", "freebsd"),
            ("kali-linux-2024.1-installer-amd64.iso", "kali"), ("KALI-LINUX_x", "kali"),
            ("kali-2024.1", None), ("NetBSD-10.0-amd64.iso", "netbsd"), ("nixos", "nixos"),
            ("NixOS-24.05", "nixos"), ("my-nixos-dotfiles-backup", None),
            ("Parrot-security-6.0_amd64.iso", "parrot"), ("ParrotOS-6", None),
            ("Qubes-R4.2.0-x86_64.iso", "qubes"), ("Qubes R4.2", None),
            ("Rocky-9.3-x86_64-dvd", "rocky"), ("Rocky.1976.1080p.BluRay.x264", None),
            ("tails-amd64-6.0.img", "tails"), ("Tails.of.the.City.S01", None),
            (" debian-12", None), ("", None),
        ]
        for name, word in cases:
            with self.subTest(name=name):
                reading = BASE_READING.but(name=name)
                out = self.report([listing(entry_with({"name": name}))], "-json")
                self.assertJsonDocument(out, {word: [reading]})

    def test_entries_that_have_no_name(self):
        steps = [listing(entry_with({"name": MISSING}), entry_with({"name": 7}), BASE)]
        nameless = BASE_READING.but(name="")
        self.assertEqual(self.report(steps),
                         summary_text({"debian": [BASE_READING], None: [nameless] * 2}))

    def test_units(self):
        # (bytes, as shown): sizes, uploads and rates show alike.
        cases = [(0, "0 B"), (1, "1 B"), (1023, "1023 B"), (1024, "1.0 KiB"),
                 (1536, "1.5 KiB"), (10188, "9.9 KiB"), (10189, "10 KiB"),
                 (1023 * KiB, "1023 KiB"), (1023 * KiB + 511, "1023 KiB"),
                 (1023 * KiB + 513, "1.0 MiB"), (MiB - 1, "1.0 MiB"), (512 * MiB, "512 MiB"),
                 (GiB + GiB // 2, "1.5 GiB"), (10 * GiB - 1, "10 GiB"), (3 * TiB, "3.0 TiB"),
                 (1023 * TiB, "1023 TiB"), (5000 * TiB, "4.9 PiB"), (PiB - 1, "1.0 PiB"),
                 (1000 * PiB, "1000 PiB"), (EiB + EiB // 2, "1.5 EiB"), (10 * EiB, "10 EiB"),
                 (MOST, "16 EiB")]
        for n, shown in cases:
            with self.subTest(bytes=n):
                self.assertEqual(iec(n), shown)  # the rules this file builds tables by
                torrent_entry = {"name": "Rocky-9", "sizeWhenDone": n, "leftUntilDone": 0,
                                 "uploadedEver": n, "rateUpload": n}
                out = self.report([listing(torrent_entry)])
                rows = [["rocky", "1", shown, "100%" if n else "-", shown,
                         "1.00" if n else "-", "0", shown + "/s", "0"]]
                rows.append(["total"] + rows[0][1:])
                self.assertEqual(out, table("LRRRRRRRR", [SUMMARY_HEADER] + rows))

    def test_done_is_rounded_down(self):
        # (size, left, shown): whole percents, never up; 100% only when done.
        cases = [(100, 42, "58%"), (100, 71, "29%"), (100, 43, "57%"), (50, 21, "58%"),
                 (1000000, 420000, "58%"), (3, 1, "66%"), (3, 2, "33%"), (1000, 1, "99%"),
                 (MOST, 1, "99%"), (10 ** 12, 5 * 10 ** 11, "50%"), (7, 0, "100%"),
                 (7, 7, "0%"), (200, 199, "0%")]
        for size, left, shown in cases:
            with self.subTest(size=size, left=left):
                entry = {"name": "Rocky-9", "sizeWhenDone": size, "leftUntilDone": left}
                out = self.report([listing(entry)], "-distro", "rocky")
                self.assertEqual(out.split(b"\n")[1].split()[2], shown.encode())

    def test_ratio_has_two_decimals(self):
        # (uploaded, size, shown)
        cases = [(0, 10, "0.00"), (5, 10, "0.50"), (2, 3, "0.67"), (1, 3, "0.33"),
                 (30, 10, "3.00"), (1, 1000, "0.00"), (9, 1000, "0.01"),
                 (123456789, 1000, "123456.79"), (1, 0, "-")]
        for uploaded, size, shown in cases:
            with self.subTest(uploaded=uploaded, size=size):
                entry = {"name": "Rocky-9", "sizeWhenDone": size, "uploadedEver": uploaded}
                out = self.report([listing(entry)], "-distro", "rocky")
                self.assertEqual(out.split(b"\n")[1].split()[5], shown.encode())
                document = json.loads(self.report([listing(entry)], "-json"))
                self.assertEqual(document["total"]["ratio"],
                                 uploaded / size if size else None)

    def test_sums_stop_at_64_bits(self):
        big = {"sizeWhenDone": MOST, "leftUntilDone": 0, "uploadedEver": MOST,
               "peersConnected": MOST, "rateUpload": 1e30}
        steps = [listing(entry_with(big, {"name": "Fedora-40"}),
                         entry_with(big, {"name": "Fedora-41"}),
                         entry_with(dict(big, sizeWhenDone=1), {"name": "other"}))]
        document = json.loads(self.report(steps, "-json"))
        most = dict(zip(COUNT_KEYS, [2, MOST, MOST, MOST, 1.0, MOST, MOST, 0, 0]))
        self.assertEqual(document["distributions"], [dict(distribution="fedora", **most)])
        self.assertEqual(document["total"], dict(most, torrents=3))
        self.assertEqual(document["other"]["size"], 1)
        self.assertEqual(self.report(steps).split(b"\n")[-2].split(),
                         [b"total", b"3", b"16", b"EiB", b"100%", b"16", b"EiB",
                          b"1.00", b"18446744073709551615", b"16", b"EiB/s", b"0"])

    def test_ten_thousand_torrents(self):
        entries, groups = [], {}
        # By turns each distribution's, then one of none.
        turns = distros() + [(None, "someone")]
        for i in range(10000):
            word, marker = turns[i % len(turns)]
            size = 1000000 + 7919 * i
            entry = {"id": i, "name": "%s-%d" % (marker, i), "hashString": "%040x" % i,
                     "sizeWhenDone": size, "leftUntilDone": (i % 5) * size // 4,
                     "uploadedEver": (i % 13) * size // 2, "peersConnected": i % 3,
                     "rateUpload": 1000 * (i % 7) + i,
                     "addedDate": 1700000000 + i, "status": i % 7, "isStalled": i % 11 == 0,
                     "error": 2 if i % 17 == 0 else 1 if i % 19 == 0 else 0,
                     "errorString": "e", "metadataPercentComplete": 0 if i % 23 == 0 else 1,
                     "labels": ["isoferry", "l%d" % i][:i % 3]}
            entries.append(entry)
            groups.setdefault(word, []).append(reading_of(entry))
        steps = [listing(*entries)]
        self.assertEqual(self.report(steps), summary_text(groups))
        self.assertJsonDocument(self.report(steps, "-json"), groups)
        out = self.report(steps, "-json", "-distro", "qubes")
        qubes = self.assertJsonDocument(out, groups, only="qubes",
                                        listed=newest_first(groups["qubes"]))
        self.assertEqual(qubes["total"]["torrents"], 10000)

    def test_empty_daemon(self):
        empty_counts = ('{\n    "torrents": 0,\n    "size": 0,\n    "downloaded": 0,\n'
                        '    "uploaded": 0,\n    "ratio": null,\n    "peers": 0,\n'
                        '    "upload_rate": 0,\n    "stalled_or_error": 0,\n'
                        '    "size_unknown": 0\n  }')
        empty_json = ('{\n  "distributions": [],\n  "other": %s,\n  "total": %s\n}\n'
                      % (empty_counts, empty_counts)).encode()
        tails_json = (
            '{\n  "distributions": [\n    {\n      "distribution": "tails",\n'
            '      "torrents": 0,\n      "size": 0,\n      "downloaded": 0,\n'
            '      "uploaded": 0,\n      "ratio": null,\n      "peers": 0,\n'
            '      "upload_rate": 0,\n      "stalled_or_error": 0,\n'
            '      "size_unknown": 0,\n'
            '      "torrent_list": []\n    }\n  ],\n  "other": %s,\n  "total": %s\n}\n'
            % (empty_counts, empty_counts)).encode()
        # An empty list: no torrents. (No list, a null list, null or no
        # arguments are no listing: test_hostile_json.)
        step = listing()
        self.assertEqual(self.report([step]), (
            b"distribution  torrents  size  done  uploaded  ratio  peers   rate"
            b"  stalled/error\n"
            b"total                0   0 B     -       0 B      -      0  0 B/s"
            b"              0\n"))
        self.assertEqual(self.report([step], "-distro", "tails"), (
            b"size  done  uploaded  ratio  peers  state  name\n"
            b" 0 B     -       0 B      -      0         total: 0 tails torrents\n"))
        self.assertEqual(self.report([step], "-json"), empty_json)
        self.assertEqual(self.report([step], "-json", "-distro", "tails"), tails_json)

    def test_one_torrent_is_a_torrent(self):
        out = self.report([listing(BASE)], "-distro", "debian")
        self.assertTrue(out.endswith(b"  total: 1 debian torrent\n"), out)

    def test_daemon_failures(self):
        # (label, steps or None for a port nobody listens on, message, whether
        # only its start is fixed).
        cases = [
            ("refused", None, GET_FAILED + b'request error: Post "http://127.0.0.1:', True),
            ("401", [{"status": 401}], GET_FAILED + b"HTTP error 401: Unauthorized", False),
            ("garbled", [{"raw_body": "{\"result\": succ"}],
             GET_FAILED + b"can't unmarshall request answer body: ", True),
            ("not JSON", [{"raw_body": "<html>hello</html>"}],
             GET_FAILED + b"can't unmarshall request answer body: ", True),
            ("torrents not a list", [{"echo_tag": True, "body": {
                "result": "success", "arguments": {"torrents": "many"}}}],
             GET_FAILED + b"can't unmarshall request answer body: "
                          b"\"torrents\" is string, not an array", False),
            ("no success", [{"echo_tag": True, "body": {"result": "no such method"}}],
             GET_FAILED + b"http request ok but payload does not indicate success: "
                          b"no such method", False),
        ]
        for label, steps, message, prefix_only in cases:
            for args in [[], ["-json"], ["-distro", "debian"]]:
                with self.subTest(label, args=args):
                    if steps is None:
                        code, out, err = run(["status", *args], rpc_env(free_port()))
                    else:
                        (code, out, err), requests = self.status(steps, *args)
                        self.assertEqual(len(requests), 1)
                    self.assertEqual((code, out), (1, b""), err)
                    (line,) = log_messages(err)
                    if prefix_only:
                        self.assertTrue(line.startswith(message), line)
                        self.assertGreater(len(line), len(message))
                    else:
                        self.assertEqual(line, message)

    def test_command_line_errors_send_nothing(self):
        # (argv after "status", exit status, what stderr holds: the flag
        # parser's own text, or a log message).
        cases = [
            (["-h"], 0, USAGE), (["-help"], 0, USAGE), (["--help"], 0, USAGE),
            (["-json", "-h"], 0, USAGE),
            (["x"], 2, b'unexpected argument after the flags: "x"\n' + USAGE),
            (["-json", "x"], 2, b'unexpected argument after the flags: "x"\n' + USAGE),
            (["-distro", "debian", "rocky"], 2,
             b'unexpected argument after the flags: "rocky"\n' + USAGE),
            (["-json", "--", "-x"], 2, b'unexpected argument after the flags: "-x"\n' + USAGE),
            (["-x"], 2, b"flag provided but not defined: -x\n" + USAGE),
            (["-relver", "12"], 2, b"flag provided but not defined: -relver\n" + USAGE),
            (["-distro"], 2, b"flag needs an argument: -distro\n" + USAGE),
            (["-json=maybe"], 2, b'invalid boolean value "maybe" for -json\n' + USAGE),
            (["-distro", "nosuch"], 1, [b"unknown distro: nosuch"]),
            (["-distro", "Debian"], 1, [b"unknown distro: Debian"]),
            (["-json", "-distro", ""], 1, [b'unknown distro: ""']),
            (["-distro", "deb\x1b[2Jian"], 1, [b"unknown distro: deb\\x1b[2Jian"]),
        ]
        answer = [listing(BASE)]
        for args, rc, expected in cases:
            with self.subTest(args=args):
                (code, out, err), requests = self.status(answer, *args)
                self.assertEqual(requests, [], "a wrong command line sent something")
                if isinstance(expected, list):
                    self.assertLog((code, out, err), rc, expected)
                else:
                    self.assertFlagExit((code, out, err), rc, expected)


if __name__ == "__main__":
    unittest.main()
