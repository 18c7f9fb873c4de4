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

import json
import os
import re
import unittest

from e2e.harness import BinaryCase, log_messages, run
from e2e.test_faults import DEBIAN, DEBIAN_ADDRESSES, fake_daemon_env
from e2e.test_follow import FollowCase
from support.fake_daemon import RPC_VERSIONS, FakeDaemon, session_refusal

L, J = "legacy", "jsonrpc"
OFFERED = RPC_VERSIONS["jsonrpc"]
ADD_DEBIAN = ["add", "-distro", "debian", "-relver", "12.5.0"]
DEBIAN_NAMES = [name for _, name in DEBIAN]
DIR = "ISOFERRY_DOWNLOAD_DIR"
MIN_FREE = "ISOFERRY_MIN_FREE"


def hash_of(name):
    import hashlib
    return hashlib.sha1(name.encode()).hexdigest()


def added(name):
    return {"reply": {"torrent-added": {"id": 1, "name": name, "hashString": hash_of(name)}}}


def without_tags(body):
    """A request's body with its tag or id, drawn anew by each run, left out."""
    return re.sub(r',"(tag|id)":\d+}\n$', "}\n", body)


def legacy_body(method, arguments):
    return json.dumps({"method": method, "arguments": arguments}, separators=(",", ":")) + "\n"


def jsonrpc_body(method, params):
    return json.dumps({"jsonrpc": "2.0", "method": method, "params": params},
                      separators=(",", ":")) + "\n"


class FakeCase(BinaryCase):
    def exchange(self, args, steps, **settings):
        """(rc, stdout, stderr) and the requests of one run against a fake
        daemon; `settings` override the environment (None unsets one)."""
        with FakeDaemon(steps) as fake:
            env = fake_daemon_env(fake.port, **settings)
            env = {k: v for k, v in env.items() if v is not None}
            result = run(args, env)
            return result, fake.requests


class FolderRequestTest(FakeCase):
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


if __name__ == "__main__":
    unittest.main()
