"""A download folder per distribution (ISOFERRY_DOWNLOAD_DIR) and the free
space a release needs, checked before it starts (ISOFERRY_MIN_FREE), through
the built binary.

Against the fake daemon: the requests in both dialects, byte for byte where
they carry the new arguments, each step's failure, and bad values of both
variables (nothing sent). Against the real daemon (once per generation):
each torrent lands in its distribution's folder; and the space check, whose
folders' free space the test never has to fill: the served torrents declare
sizes far past any disk (no byte of them exists: the daemon refuses them
paused, before it writes anything), or small ones that fit, and the reserve
is measured against the free space the daemon itself reports.
"""

import hashlib
import json
import os
import re
import time
import unittest

from e2e.harness import log_messages, run
from e2e.test_faults import DEBIAN, DEBIAN_ADDRESSES
from e2e.test_follow import FollowCase
from e2e.test_follow_faults import (DEBIAN_ADDS, DEBIAN_LATEST, ROCKY_ADDS, ROCKY_LATEST,
                                    FollowFakeCase)
from e2e.test_rpc_dialect import DialectCase, added, hash_of, without_tags
from support import torrent
from support.fake_daemon import RPC_VERSIONS, session_refusal

L, J = "legacy", "jsonrpc"
OFFERED = RPC_VERSIONS["jsonrpc"]
ADD_DEBIAN = ["add", "-distro", "debian", "-relver", "12.5.0"]
DEBIAN_NAMES = [name for _, name in DEBIAN]
DIR = "ISOFERRY_DOWNLOAD_DIR"
MIN_FREE = "ISOFERRY_MIN_FREE"
OLD = "Rocky-9.4-x86_64-minimal"  # held complete by the real-daemon tests


def legacy_body(method, arguments):
    return json.dumps({"method": method, "arguments": arguments}, separators=(",", ":")) + "\n"


def jsonrpc_body(method, params):
    return json.dumps({"jsonrpc": "2.0", "method": method, "params": params},
                      separators=(",", ":")) + "\n"


class FolderRequestTest(DialectCase):
    def test_each_add_names_the_distribution_folder_in_both_dialects(self):
        # (label, the refusal's version, the body of the first add without its tag)
        cases = [
            (L, RPC_VERSIONS["absent"], legacy_body("torrent-add", {
                "filename": DEBIAN_ADDRESSES[0], "download-dir": "/srv/seed/debian"})),
            (J, OFFERED, jsonrpc_body("torrent_add", {
                "filename": DEBIAN_ADDRESSES[0], "download_dir": "/srv/seed/debian"})),
        ]
        for label, version, first in cases:
            with self.subTest(label):
                result, requests = self.exchange(
                    ADD_DEBIAN, [session_refusal("s", version)] + [added(n) for n in DEBIAN_NAMES],
                    **{DIR: "/srv/seed/%d"})
                self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
                self.assertEqual(without_tags(requests[1]["body"]), first)
                self.assertEqual(len(requests), 5)
                for request in requests[1:]:
                    params = request["json"]["params" if label == J else "arguments"]
                    self.assertEqual(params["download_dir" if label == J else "download-dir"],
                                     "/srv/seed/debian")

    def test_an_add_without_the_variables_sends_what_it_sends_today(self):
        result, requests = self.exchange(
            ADD_DEBIAN, [session_refusal("s")] + [added(n) for n in DEBIAN_NAMES])
        self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
        self.assertEqual([without_tags(r["body"]) for r in requests[1:]],
                         [legacy_body("torrent-add", {"filename": a}) for a in DEBIAN_ADDRESSES])

    def test_a_bad_value_fails_before_anything_is_sent(self):
        # (label, the variables, the error line)
        cases = [
            ("relative folder", {DIR: "seed/%d"},
             b'ISOFERRY_DOWNLOAD_DIR: "seed/%d": not an absolute path'),
            ("empty folder", {DIR: ""},
             b"ISOFERRY_DOWNLOAD_DIR: empty: leave it unset for the daemon's own download folder"),
            ("unknown escape", {DIR: "/srv/%v"},
             b'ISOFERRY_DOWNLOAD_DIR: "/srv/%v": unknown escape "%v": only %d and %% are known'),
            ("a size of no unit", {MIN_FREE: "20GB"},
             b'ISOFERRY_MIN_FREE: "20GB": not a size: bytes, or a number with K, M, G or T '
             b'after it'),
            ("an empty size", {MIN_FREE: ""},
             b'ISOFERRY_MIN_FREE: "": not a size: bytes, or a number with K, M, G or T after it'),
        ]
        for command in (ADD_DEBIAN, ["follow", "-distro", "debian"]):
            for label, variables, error in cases:
                with self.subTest(command=command[0], case=label):
                    result, requests = self.exchange(command, [session_refusal("s")],
                                                     **{MIN_FREE: None, **variables})
                    self.assertLog(result, 1, [error])
                    self.assertEqual(requests, [])


GIB = 1 << 30
PENDING = "isoferry-pending"
FOLDER = "/srv/seed/debian"
SPACE_FIELDS = ["id", "name", "hashString", "labels", "leftUntilDone", "sizeWhenDone",
                "downloadDir"]


def listed(name, left=0, size=None, labels=(), folder=FOLDER):
    """A torrent of the daemon's listing."""
    return {"id": 1, "name": name, "hashString": hash_of(name), "labels": list(labels),
            "leftUntilDone": left, "sizeWhenDone": left if size is None else size,
            "downloadDir": folder}


def duplicate(name):
    return {"reply": {"torrent-duplicate": {"id": 1, "name": name, "hashString": hash_of(name)}}}


def listing_step(*torrents):
    return {"reply": {"torrents": list(torrents)}}


def free_step(size, folder=FOLDER):
    return {"reply": {"path": folder, "size-bytes": size}}


OK = {"reply": {}}
# Each torrent of Debian 12.5.0 still to download whole, labelled pending
# as a paused add leaves it.
DEBIAN_PENDING = [listed(n, left=GIB + GIB // 2, labels=[PENDING]) for n in DEBIAN_NAMES]
HASHES = [hash_of(n) for n in DEBIAN_NAMES]
REFUSED = b"http request ok but payload does not indicate success: "


class SpaceCheckRequestTest(DialectCase):
    """add with ISOFERRY_MIN_FREE against the fake daemon; the legacy
    dialect gives the pending label with a torrent-set (3.00 takes none in
    torrent-add), JSON-RPC in each torrent-add but the first, which goes out
    before the dialect is known."""

    def both(self, steps_after_adds, adds=None, labelling=(OK,), **settings):
        """The run in each dialect: [(dialect, result, requests)]; the adds
        are answered `adds`, the torrent-set of their label `labelling`."""
        adds = adds or [added(n) for n in DEBIAN_NAMES]
        settings = {DIR: "/srv/seed/%d", MIN_FREE: "1G", **settings}
        out = []
        for dialect, version in ((L, RPC_VERSIONS["absent"]), (J, OFFERED)):
            result, requests = self.exchange(
                ADD_DEBIAN, [session_refusal("s", version)] + adds + list(labelling) + steps_after_adds,
                **settings)
            out.append((dialect, result, requests))
        return out

    def test_a_release_that_fits_is_added_paused_then_started(self):
        steps = [listing_step(*DEBIAN_PENDING, listed("other-incomplete", left=GIB)),
                 free_step(8 * GIB), OK, OK]
        for dialect, result, requests in self.both(steps):
            with self.subTest(dialect):
                self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
                bodies = [without_tags(r["body"]) for r in requests[1:]]
                if dialect == L:
                    adds = [legacy_body("torrent-add", {"filename": a, "download-dir": FOLDER,
                                                        "paused": True})
                            for a in DEBIAN_ADDRESSES]
                    rest = [legacy_body("torrent-set", {"ids": HASHES, "labels": [PENDING]}),
                            legacy_body("torrent-get", {"fields": SPACE_FIELDS,
                                                        "format": "table"}),
                            legacy_body("free-space", {"path": FOLDER}),
                            legacy_body("torrent-start", {"ids": HASHES}),
                            legacy_body("torrent-set", {"ids": HASHES, "labels": []})]
                else:
                    adds = [jsonrpc_body("torrent_add", dict(
                        {"filename": a, "download_dir": FOLDER, "paused": True},
                        **({"labels": [PENDING]} if i else {})))
                        for i, a in enumerate(DEBIAN_ADDRESSES)]
                    fields = ["id", "name", "hash_string", "labels", "left_until_done",
                              "size_when_done", "download_dir"]
                    rest = [jsonrpc_body("torrent_set", {"ids": HASHES[:1], "labels": [PENDING]}),
                            jsonrpc_body("torrent_get", {"fields": fields, "format": "table"}),
                            jsonrpc_body("free_space", {"path": FOLDER}),
                            jsonrpc_body("torrent_start", {"ids": HASHES}),
                            jsonrpc_body("torrent_set", {"ids": HASHES, "labels": []})]
                self.assertEqual(bodies, adds + rest)

    def test_a_release_that_does_not_fit_is_removed_again(self):
        """6.0 GiB of Debian and 0.1 GiB of another torrent still to come
        in the same folder; a torrent in another folder, or complete, takes
        none of its space."""
        torrents = DEBIAN_PENDING + [
            listed("other-incomplete", left=GIB // 10),
            listed("other-complete", left=0, size=50 * GIB),
            listed("elsewhere", left=100 * GIB, folder="/srv/other")]
        error = (b"not enough space for debian 12.5.0 in /srv/seed/debian: 6.1 GiB to download, "
                 b"4.0 GiB free, 1.0 GiB kept free")
        # (label, free bytes, the reserve, whether it fits)
        cases = [("short of the reserve", 4 * GIB, "1G", False),
                 ("exactly enough", 6 * GIB + GIB // 10 + GIB, "1G", True),
                 ("a byte short", 6 * GIB + GIB // 10 + GIB - 1, "1G", False),
                 ("free space below the reserve", GIB // 2, "1G", False)]
        for label, free, reserve, fits in cases:
            for dialect, result, requests in self.both(
                    [listing_step(*torrents), free_step(free), OK, OK], MIN_FREE=reserve):
                with self.subTest(label, dialect=dialect):
                    method = (lambda m: m.replace("-", "_")) if dialect == J else str
                    last = [r["json"]["method"] for r in requests[-2:]]
                    if fits:
                        self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
                        self.assertEqual(last, [method("torrent-start"), method("torrent-set")])
                        continue
                    if label == "short of the reserve":
                        self.assertLog(result, 1, [error])
                    else:
                        self.assertEqual(result[0], 1)
                    self.assertEqual(last, [method("free-space"), method("torrent-remove")])
                    body = without_tags(requests[-1]["body"])
                    self.assertEqual(body, legacy_body("torrent-remove", {
                        "ids": HASHES, "delete-local-data": False}) if dialect == L else
                        jsonrpc_body("torrent_remove", {"ids": HASHES,
                                                        "delete_local_data": False}))

    def test_only_what_the_daemon_added_or_left_pending_starts(self):
        """Of Debian's four: two added now, one the user's (held, no pending
        label: left alone, though incomplete), one a pending one of an
        earlier run (held, pending: started, its own labels kept), the last
        of no size yet."""
        names = DEBIAN_NAMES
        adds = [added(names[0]), duplicate(names[1]), duplicate(names[2]), added(names[3])]
        torrents = [listed(names[0], left=GIB, labels=[PENDING]),
                    listed(names[1], left=GIB, labels=["mine"]),
                    listed(names[2], left=GIB, labels=["mine", PENDING]),
                    listed(names[3], left=0, size=0, labels=[PENDING])]
        steps = [listing_step(*torrents), free_step(10 * GIB), OK, OK, OK]
        for dialect, result, requests in self.both(steps, adds=adds):
            with self.subTest(dialect):
                self.assertLog(result, 0, [
                    names[0].encode() + b" added", names[1].encode() + b" added",
                    names[2].encode() + b" added",
                    names[3].encode() + b" added (size unknown until its metadata arrives)"])
                args = [r["json"]["params" if dialect == J else "arguments"]
                        for r in requests[-3:]]
                started = [hash_of(names[i]) for i in (0, 2, 3)]
                self.assertEqual(args[0], {"ids": started})
                # One torrent-set for each list of labels kept.
                self.assertEqual(sorted((a["labels"], a["ids"]) for a in args[1:]),
                                 [([], [hash_of(names[0]), hash_of(names[3])]),
                                  (["mine"], [hash_of(names[2])])])

    def test_a_release_the_daemon_holds_asks_for_its_torrents_alone(self):
        """Every add answered torrent-duplicate: the torrent-get names them;
        none pending, nothing more is asked (the user's, though incomplete);
        one pending, every torrent is listed for the sums, and it starts."""
        adds = [duplicate(n) for n in DEBIAN_NAMES]
        users = [listed(n, left=GIB) for n in DEBIAN_NAMES]
        pending = [listed(DEBIAN_NAMES[0], left=GIB, labels=[PENDING])] + users[1:]
        # (label, the steps after the adds, the methods after them)
        cases = [
            ("all the user's", [listing_step(*users)], ["torrent-get"]),
            ("one pending", [listing_step(*pending), listing_step(*pending),
                             free_step(8 * GIB), OK, OK],
             ["torrent-get", "torrent-get", "free-space", "torrent-start", "torrent-set"]),
        ]
        for label, steps, after in cases:
            for dialect, result, requests in self.both(steps, adds=adds, labelling=()):
                with self.subTest(label, dialect=dialect):
                    self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
                    methods = [r["json"]["method"].replace("_", "-") for r in requests[1:]]
                    self.assertEqual(methods, ["torrent-add"] * 4 + after)
                    args = [r["json"]["params" if dialect == J else "arguments"]
                            for r in requests[5:]]
                    self.assertEqual(args[0]["ids"], HASHES)
                    if len(after) > 1:
                        self.assertNotIn("ids", args[1])
                        self.assertEqual(args[3], {"ids": HASHES[:1]})

    def test_each_step_that_fails_is_the_runs_error(self):
        fits = [listing_step(*DEBIAN_PENDING), free_step(10 * GIB), OK, OK]
        refused = [listing_step(*DEBIAN_PENDING), free_step(GIB), OK]
        # (label, the steps after the adds, with the failing one, the error)
        cases = [
            ("torrent-get", [{"refuse": "no"}], b"'torrent-get' rpc method failed: " + REFUSED + b"no"),
            ("free-space", fits[:1] + [{"refuse": "no"}],
             b"'free-space' rpc method failed: " + REFUSED + b"no"),
            ("free-space without a size", fits[:1] + [{"reply": {"path": FOLDER}}],
             b"'free-space' rpc method failed: the answer carries no size-bytes"),
            ("torrent-start", fits[:2] + [{"refuse": "no"}],
             b"'torrent-start' rpc method failed: " + REFUSED + b"no"),
            ("torrent-set", fits[:3] + [{"status": 500}],
             b"'torrent-set' rpc method failed: HTTP error 500: Internal Server Error"),
            ("torrent-remove", refused[:2] + [{"refuse": "no"}],
             b"'torrent-remove' rpc method failed: " + REFUSED + b"no"),
        ]
        for label, steps, error in cases:
            for dialect, result, requests in self.both(steps):
                with self.subTest(label, dialect=dialect):
                    self.assertLog(result, 1, [error])

    def test_a_folder_not_made_yet_is_measured_by_the_nearest_folder_above_it(self):
        """The daemon makes a torrent's folder as it starts, and refuses to
        measure one that does not exist."""
        missing = {"refuse": "No such file or directory"}
        # (label, the answers of each free-space, the paths asked, the error)
        cases = [
            ("the folder above", [missing, free_step(8 * GIB)], [FOLDER, "/srv/seed"], None),
            ("up to the top", [missing] * 3 + [free_step(8 * GIB)],
             [FOLDER, "/srv/seed", "/srv", "/"], None),
            # 4.1.0 says -1 where 3.00 and 4.1.5 refuse.
            ("said -1", [free_step(-1), free_step(8 * GIB)], [FOLDER, "/srv/seed"], None),
            ("nowhere", [missing] * 3 + [free_step(-1)], [FOLDER, "/srv/seed", "/srv", "/"],
             b"'free-space' rpc method failed: no free space known for /srv/seed/debian"),
        ]
        for label, answers, paths, error in cases:
            steps = [listing_step(*DEBIAN_PENDING)] + answers + [OK, OK]
            for dialect, result, requests in self.both(steps):
                with self.subTest(label, dialect=dialect):
                    asked = [r["json"]["params" if dialect == J else "arguments"]["path"]
                             for r in requests if "free" in r["json"]["method"]]
                    self.assertEqual(asked, paths)
                    if error:
                        self.assertLog(result, 1, [error])
                    else:
                        self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])

    def test_a_daemon_naming_an_endless_folder_is_asked_a_bounded_number_of_times(self):
        deep = "/d" * 5000
        missing = {"refuse": "No such file or directory"}
        torrents = [listed(n, left=GIB, labels=[PENDING], folder=deep) for n in DEBIAN_NAMES]
        steps = [listing_step(*torrents)] + [missing] * 100
        for dialect, result, requests in self.both(steps):
            with self.subTest(dialect=dialect):
                asked = [r for r in requests if "free" in r["json"]["method"]]
                # The folder and the 64 above it, then the daemon's refusal.
                self.assertEqual(len(asked), 65)
                self.assertLog(result, 1, [b"'free-space' rpc method failed: " + REFUSED +
                                           b"No such file or directory"])

    def test_zero_turns_the_check_off(self):
        result, requests = self.exchange(
            ADD_DEBIAN, [session_refusal("s")] + [added(n) for n in DEBIAN_NAMES],
            **{DIR: "/srv/seed/%d", MIN_FREE: "0"})
        self.assertLog(result, 0, [n.encode() + b" added" for n in DEBIAN_NAMES])
        self.assertEqual([without_tags(r["body"]) for r in requests[1:]],
                         [legacy_body("torrent-add", {"filename": a, "download-dir": FOLDER})
                          for a in DEBIAN_ADDRESSES])


class FolderRealDaemonTest(FollowCase):
    """FollowCase's LoopbackWorld: a real daemon, and the pages it fetches from."""

    def test_the_daemon_puts_each_torrent_in_its_distribution_folder(self):
        served = self.serve_rocky(["9/", "9.4/", "9.5/"], "9.4", "9.5")
        pattern = os.path.join(self.world.tmp, "seed", "%d")
        folder = os.path.join(self.world.tmp, "seed", "rocky")
        self.assertRun(run(["add", "-distro", "rocky", "-relver", "9.4"],
                           self.world.binary_env(**{DIR: pattern})), 0,
                       [served["9.4"][1].encode() + b" added"])
        self.assertRun(self.follow("-distro", "rocky", **{DIR: pattern, MIN_FREE: "0"}), 0,
                       [b"rocky: latest release is 9.5", served["9.5"][1].encode() + b" added"],
                       [b"Rocky-9.4-x86_64-minimal kept until 9.5 is complete"])
        self.assertEqual(sorted((t["name"], t["downloadDir"]) for t in self.daemon.torrents()),
                         [(served["9.4"][1], folder), (served["9.5"][1], folder)])
        # status shows the folder, which is not the daemon's own.
        self.assertEqual(self.status_folders(), {served["9.4"][1]: folder,
                                                 served["9.5"][1]: folder})
        # 9.4 in the daemon's own folder too: two folders.
        self.clear()
        self.assertRun(run(["add", "-distro", "rocky", "-relver", "9.4"],
                           self.world.binary_env()), 0, [served["9.4"][1].encode() + b" added"])
        self.assertEqual(self.status_folders(), None)
        self.assertRun(run(["add", "-distro", "rocky", "-relver", "9.5"],
                           self.world.binary_env(**{DIR: pattern})), 0,
                       [served["9.5"][1].encode() + b" added"])
        self.assertEqual(self.status_folders(), {served["9.4"][1]: self.daemon.download_dir,
                                                 served["9.5"][1]: folder})

    def status_folders(self):
        """{name: folder} of rocky's torrents as status -json shows them, and
        as the table's folder column does; None where neither shows one."""
        code, out, err = run(["status", "-distro", "rocky", "-json"], self.world.binary_env())
        self.assertEqual(code, 0, err)
        listed = json.loads(out)["distributions"][0]["torrent_list"]
        code, table, err = run(["status", "-distro", "rocky"], self.world.binary_env())
        self.assertEqual(code, 0, err)
        heading, *rows = table.decode().splitlines()
        if "folder" not in listed[0]:
            self.assertNotIn("folder", heading)
            return None
        self.assertEqual(heading.split()[-2:], ["folder", "name"])
        shown = {t["name"]: t["folder"] for t in listed}
        # A row of each torrent, its folder before its name (a line of its
        # labels under it); then the total.
        self.assertEqual({row.split()[-1]: row.split()[-2] for row in rows[:-1]
                          if not row.startswith("    labels: ")}, shown)
        return shown


class FollowSpaceTest(FollowFakeCase):
    def test_a_distribution_refused_for_space_is_not_retired_and_the_next_goes_on(self):
        rocky = ROCKY_ADDS[0][1]
        rocky_folder, debian_folder = "/srv/seed/rocky", "/srv/seed/debian"
        steps = [added(rocky), OK,
                 listing_step(listed(rocky, left=6 * GIB, labels=["isoferry", PENDING],
                                     folder=rocky_folder)),
                 free_step(4 * GIB, rocky_folder), OK,
                 *[added(name) for _, name in DEBIAN_ADDS], OK,
                 listing_step(*[listed(name, left=GIB, labels=["isoferry", PENDING])
                                for _, name in DEBIAN_ADDS]),
                 free_step(8 * GIB, debian_folder), OK, OK,
                 # The listing of the retirement: rocky 9.4 stays, as its 9.5 failed.
                 {"reply": {"torrents": [{
                     "id": 9, "name": "Rocky-9.4-x86_64-minimal", "hashString": hash_of("r"),
                     "percentDone": 1, "labels": ["isoferry"], "status": 6, "error": 0,
                     "errorString": "", "leftUntilDone": 0, "sizeWhenDone": 1, "totalSize": 1,
                     "downloadDir": rocky_folder}]}}]
        result, requests, _ = self.follow(["-distro", "rocky,debian", "-now"], steps,
                                          **{DIR: "/srv/seed/%d", MIN_FREE: "1G"})
        self.assertMessages(result, 1, [
            ROCKY_LATEST,
            b"rocky: not enough space for rocky 9.5 in /srv/seed/rocky: 6.0 GiB to download, "
            b"4.0 GiB free, 1.0 GiB kept free",
            DEBIAN_LATEST] + [name.encode() + b" added" for _, name in DEBIAN_ADDS] + [
            b"failed to follow rocky"])
        self.assertEqual(self.methods(requests), [
            "torrent-add", "torrent-set", "torrent-get", "free-space", "torrent-remove"] +
            ["torrent-add"] * 4 + ["torrent-set", "torrent-get", "free-space", "torrent-start",
                                   "torrent-set", "torrent-get"])
        self.assertEqual(self.arguments(requests[0]), {
            "filename": ROCKY_ADDS[0][0], "download-dir": rocky_folder, "paused": True})
        self.assertEqual(self.arguments(requests[1]),
                         {"ids": [hash_of(rocky)], "labels": ["isoferry", PENDING]})
        self.assertEqual(self.arguments(requests[4]),
                         {"ids": [hash_of(rocky)], "delete-local-data": False})
        debian = [hash_of(name) for _, name in DEBIAN_ADDS]
        self.assertEqual(self.arguments(requests[-3]), {"ids": debian})
        self.assertEqual(self.arguments(requests[-2]), {"ids": debian, "labels": ["isoferry"]})

    def test_a_dry_run_says_the_free_space_and_the_reserve(self):
        """Without a folder of its own the daemon's is asked for; JSON-RPC
        names it as it names a torrent's folder."""
        line = (b"space in /var/lib/transmission/downloads: 4.0 GiB free, 1.0 GiB kept free")
        session = {"reply": {"download-dir": "/var/lib/transmission/downloads"}}
        free = free_step(4 * GIB, "/var/lib/transmission/downloads")
        listing = {"reply": {"torrents": []}}
        # (label, the refusal's version, the variables, the steps, the line, the methods)
        cases = [
            ("daemon's folder", None, {}, [session, free, listing], line,
             ["session-get", "free-space", "torrent-get"]),
            ("daemon's folder, JSON-RPC", OFFERED, {}, [session, free, listing], line,
             ["session_get", "free_space", "torrent_get"]),
            ("a folder of its own", None, {DIR: "/srv/%d", MIN_FREE: "20G"},
             [free_step(30 * GIB, "/srv/rocky"), listing],
             b"space in /srv/rocky: 30 GiB free, 20 GiB kept free", ["free-space", "torrent-get"]),
        ]
        for label, version, variables, steps, said, methods in cases:
            with self.subTest(label):
                settings = {MIN_FREE: "1G", **variables}
                result, requests, _ = self.follow(
                    ["-n", "-distro", "rocky"], [session_refusal("s", version)] + steps,
                    **settings)
                self.assertMessages(result, 0, [
                    ROCKY_LATEST, b"would add " + ROCKY_ADDS[0][0].encode(), said])
                self.assertEqual(self.methods(requests)[1:], methods)
                if DIR in variables:
                    self.assertEqual(requests[1]["json"]["arguments"], {"path": "/srv/rocky"})


# A torrent that declares more than any disk here holds (2 TiB), in pieces of
# 64 MiB: no byte of it is ever written, as its release is refused before it
# starts.
DECLARED = 2 << 40
DECLARED_PIECE = 64 << 20


def declared_torrent(path, name, length=DECLARED):
    """Writes a tracker-less .torrent of one file of `length` bytes whose
    pieces nobody holds; returns its info hash."""
    pieces = b"\0" * 20 * -(-length // DECLARED_PIECE)
    info = {"name": name, "length": length, "piece length": DECLARED_PIECE, "pieces": pieces}
    with open(path, "wb") as f:
        f.write(torrent.bencode({"info": info}))
    return hashlib.sha1(torrent.bencode(info)).hexdigest()


class SpaceRealDaemonTest(FollowCase):
    """follow against the real daemon: 9.4 held complete and labelled
    isoferry; the index names 9.5 (a torrent of 40000 bytes) or 9.6 (one
    that declares 2 TiB)."""

    def setUp(self):
        super().setUp()
        self.pattern = os.path.join(self.world.tmp, "seed", "%d")
        # Not made yet: the daemon makes it once a torrent starts there.
        self.folder = os.path.join(self.world.tmp, "seed", "rocky")

    def serve(self, release):
        name = "Rocky-%s-x86_64-minimal" % release
        if release == "9.6" and name not in self.made:
            meta = os.path.join(self.staging, name + ".torrent")
            self.made[name] = (meta, b"", declared_torrent(meta, name))
        self.serve_rocky(["9/", "9.4/", release + "/"], release)
        self.seed_complete(OLD)
        self.daemon.set_labels([self.make(OLD)[2]], ["isoferry"])
        return name

    def torrent(self, name):
        return next(t for t in self.daemon.torrents() if t["name"] == name)

    def settled(self, name, started):
        """The torrent `name` once the daemon has it where it stays: stopped
        (0), or, started, queued to download or downloading (3, 4) from
        peers that never come; a check of its data may come first."""
        states = {3, 4} if started else {0}
        deadline = time.monotonic() + 10.0
        while True:
            held = self.torrent(name)
            if held["status"] in states:
                return held
            if time.monotonic() > deadline:
                self.fail("%s never came to a status in %r: %r" % (name, states, held))
            time.sleep(0.05)

    def test_a_release_that_does_not_fit_is_removed_and_nothing_is_retired(self):
        name = self.serve("9.6")
        code, out, err = self.follow("-distro", "rocky", "-now", **{DIR: self.pattern})
        self.assertEqual((code, out), (1, b""), err)
        messages = log_messages(err)
        self.assertEqual(messages[0], b"rocky: latest release is 9.6")
        self.assertRegex(messages[1], re.escape(
            ("rocky: not enough space for rocky 9.6 in %s: 2.0 TiB to download, " %
             self.folder).encode()) + rb"\d+(\.\d)? [KMGT]iB free, 1\.0 GiB kept free$")
        self.assertEqual(messages[2:], [b"failed to follow rocky"])
        self.assertEqual(self.held(), [OLD])
        self.assertDataKept([OLD])
        self.assertEqual(os.listdir(self.folder) if os.path.exists(self.folder) else [], [])

    def test_a_release_that_fits_starts_in_its_folder_without_the_pending_label(self):
        name = self.serve("9.5")
        self.assertRun(self.follow("-distro", "rocky", **{DIR: self.pattern, MIN_FREE: "20G"}),
                       0, [b"rocky: latest release is 9.5", name.encode() + b" added"],
                       [OLD.encode() + b" kept until 9.5 is complete"])
        new = self.settled(name, started=True)
        self.assertEqual((new["downloadDir"], new["labels"]), (self.folder, ["isoferry"]))

    def test_add_leaves_what_it_leaves_without_the_check(self):
        name = self.serve("9.5")
        self.assertRun(run(["add", "-distro", "rocky", "-relver", "9.5"], self.world.binary_env(
            **{DIR: self.pattern, MIN_FREE: "1M"})), 0, [name.encode() + b" added"])
        new = self.settled(name, started=True)
        self.assertEqual((new["downloadDir"], new["labels"]), (self.folder, []))

    def test_a_held_paused_torrent_starts_only_when_isoferry_left_it_pending(self):
        """A run that ended between the paused add and the start left 9.5
        pending: the next one starts it. One the user paused stays paused,
        unlabelled."""
        # (label, the labels 9.5 is held with, whether the run starts it, its labels after)
        cases = [("left pending", ["isoferry", "isoferry-pending"], True, ["isoferry"]),
                 ("paused by the user", [], False, [])]
        for label, labels, starts, after in cases:
            with self.subTest(label):
                self.clear()
                name = self.serve("9.5")
                self.daemon.rpc("torrent-add", {"filename": self.make(name)[0], "paused": True,
                                                "download-dir": self.folder})
                self.daemon.set_labels([self.make(name)[2]], labels)
                self.assertRun(self.follow("-distro", "rocky", **{DIR: self.pattern}), 0,
                               [b"rocky: latest release is 9.5", name.encode() + b" added"],
                               [OLD.encode() + b" kept until 9.5 is complete"])
                self.assertEqual(self.settled(name, started=starts)["labels"], after)

    def test_a_dry_run_says_the_free_space_of_the_folder(self):
        self.serve("9.5")
        # The folder is not made yet: its disk is that of the world's folder.
        free = self.daemon.rpc("free-space", {"path": self.world.tmp})["size-bytes"]
        code, out, err = self.follow("-n", "-distro", "rocky",
                                     **{DIR: self.pattern, MIN_FREE: "20G"})
        self.assertEqual((code, out), (0, b""), err)
        line = [m for m in log_messages(err) if m.startswith(b"space in ")]
        self.assertEqual(len(line), 1, err)
        self.assertRegex(line[0], re.escape(("space in %s: " % self.folder).encode()) +
                         rb"\d+(\.\d)? [KMGT]iB free, 20 GiB kept free$")
        # The figure the daemon gives, within what the disk may change meanwhile.
        shown = float(line[0].split(b": ")[1].split(b" ")[0])
        self.assertLess(abs(shown * 1024 ** 3 - free), 2 * 1024 ** 3, line[0])
        self.assertEqual(self.held(), [OLD])


if __name__ == "__main__":
    unittest.main()
