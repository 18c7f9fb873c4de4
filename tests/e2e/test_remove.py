"""remove, through the built binary: against a real daemon, and a scripted one.

A torrent is the distribution's only when its name opens with the
distribution's marker, in any ASCII case, followed by "-", "_" or the end
("Rocky.1976.1080p..." is someone else's). Removal keeps every match
(torrents that share a name all go, one line each), matches the release as
a version: the release must not sit inside a longer number ("8" is not in
"x86_64", "40" is not in "140"), and names the torrents by their hashes.
The order of the removal lines is not defined, so they compare sorted.
"""

import hashlib
import json
import os
import re
import time
import unittest
from collections import Counter

from e2e.harness import BinaryCase, LoopbackWorld, log_messages, run
from support import torrent
from support.fake_daemon import FakeDaemon
from support.tcp_relay import RpcConnectionCounter

# Magnet torrents the daemon holds before each case; a name may repeat.
SEEDED = [
    "Rocky-9.3-x86_64-dvd", "Rocky-8.9-x86_64-dvd", "Rocky-8.9-aarch64-dvd",
    "Fedora-Server-40", "Fedora-Server-140", "fedora-40-lowercase",
    "debian-12.5.0-amd64-DVD-1.iso", "nixos-24.05-x86_64.iso",
    "nixos-23.11-x86_64.iso", "Tails-6.0", "Tails-6.0", "tails-amd64-6.0.iso",
    "tails-amd64-7.3.img", "tails-amd64-7.3.1.img", "kali-linux-2025.1c-installer-amd64.iso",
    # Other people's torrents that merely hold a marker: they always stay.
    "Rocky.1976.1080p.BluRay.x264", "my-nixos-dotfiles-backup", "Tails.of.the.City.S01",
]

# (command line after "remove", names removed); everything else stays.
CASES = [
    (["-distro", "rocky", "-relver", "8"], ["Rocky-8.9-x86_64-dvd", "Rocky-8.9-aarch64-dvd"]),
    (["-distro", "rocky", "-relver", "9"], ["Rocky-9.3-x86_64-dvd"]),
    (["-distro", "rocky"],
     ["Rocky-9.3-x86_64-dvd", "Rocky-8.9-x86_64-dvd", "Rocky-8.9-aarch64-dvd"]),
    # The NixOS record has no release: every nixos torrent goes.
    (["-distro", "nixos", "-relver", "24.05"],
     ["nixos-24.05-x86_64.iso", "nixos-23.11-x86_64.iso"]),
    (["-distro", "fedora", "-relver", "40"], ["Fedora-Server-40", "fedora-40-lowercase"]),
    # Two torrents named alike: both go, one line each; the marker's case
    # does not matter.
    (["-distro", "tails", "-relver", "6.0"], ["Tails-6.0", "Tails-6.0", "tails-amd64-6.0.iso"]),
    # A release of three parts, and its two-part release with its point
    # releases.
    (["-distro", "tails", "-relver", "7.3.1"], ["tails-amd64-7.3.1.img"]),
    (["-distro", "tails", "-relver", "7.3"], ["tails-amd64-7.3.img", "tails-amd64-7.3.1.img"]),
    (["-distro", "debian", "-relver", "12.5.0"], ["debian-12.5.0-amd64-DVD-1.iso"]),
    (["-distro", "debian", "-relver", "2.5.0"], []),  # inside 12.5.0: no match
    (["-distro", "kali", "-relver", "2024.1"], []),
    # A respin is a release of its own.
    (["-distro", "kali", "-relver", "2025.1c"], ["kali-linux-2025.1c-installer-amd64.iso"]),
]

GONE_TIMEOUT = 10.0


def made_up_hash(name, index):
    return hashlib.sha1(b"%d:%s" % (index, name.encode())).hexdigest()


class RemoveRealDaemonTest(BinaryCase):
    @classmethod
    def setUpClass(cls):
        cls.world = LoopbackWorld().__enter__()
        cls.addClassCleanup(cls.world.__exit__)
        cls.daemon = cls.world.daemon

    def setUp(self):
        self.daemon.remove_all()

    def seed_magnets(self, names):
        for i, name in enumerate(names):
            self.daemon.add_magnet(torrent.magnet(made_up_hash(name, i), name))
        self.assertEqual(Counter(self.names()), Counter(names))

    def names(self):
        return [t["name"] for t in self.daemon.torrents()]

    def remove(self, args):
        return run(["remove", *args], self.world.binary_env())

    def assertRemoved(self, result, names):
        self.assertRemovedLines(result, [n.encode() + b" removed" for n in names])

    def assertRemovedLines(self, result, messages):
        code, out, err = result
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(sorted(log_messages(err)), sorted(messages))

    def test_removal_by_distribution_and_release(self):
        for args, removed in CASES:
            with self.subTest(args=args):
                self.daemon.remove_all()
                self.seed_magnets(SEEDED)
                self.assertRemoved(self.remove(args), removed)
                self.assertEqual(Counter(self.names()), Counter(SEEDED) - Counter(removed))

    def test_a_removal_whose_answer_is_lost_says_what_went(self):
        """The daemon removes the torrents, and every answer to torrent-remove
        is lost on the way: the run asks which are gone, logs each, and ends
        with the error."""
        self.seed_magnets(SEEDED)
        gone = ["Rocky-8.9-x86_64-dvd", "Rocky-8.9-aarch64-dvd"]
        with RpcConnectionCounter(self.daemon.port, drop_answers_to=(
                b"torrent-remove", b"torrent_remove")) as relay:
            code, out, err = run(["remove", "-distro", "rocky", "-relver", "8"],
                                 self.world.binary_env(TX_RPC_PORT=str(relay.port)))
        self.assertEqual((code, out), (1, b""), err)
        messages = log_messages(err)
        self.assertEqual(sorted(messages[:-1]), sorted(n.encode() + b" removed" for n in gone))
        self.assertTrue(messages[-1].startswith(
            b"'torrent-remove' rpc method failed: request error: "), messages[-1])
        self.assertEqual(Counter(self.names()), Counter(SEEDED) - Counter(gone))

    def test_a_glob_that_matched_nothing_removes_nothing(self):
        """"*" is what a shell passes on for `-relver $GLOB` when the glob
        matches no file: only leaving -relver out removes every release."""
        self.seed_magnets(SEEDED)
        code, out, err = self.remove(["-distro", "rocky", "-relver", "*"])
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err),
                         [b'leave -relver out to remove every release: "*" is no release'])
        self.assertEqual(Counter(self.names()), Counter(SEEDED))

    def test_removal_deletes_the_data_of_removed_torrents_only(self):
        removed, _ = self.seed_complete("debian-12.5.0-amd64-DVD-1.iso")
        kept, kept_data = self.seed_complete("debian-11.9.0-amd64-DVD-1.iso")
        self.assertRemoved(self.remove(["-distro", "debian", "-relver", "12.5.0"]),
                           ["debian-12.5.0-amd64-DVD-1.iso"])
        self.assertEqual(self.names(), ["debian-11.9.0-amd64-DVD-1.iso"])
        self.wait_gone(removed)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), kept_data)

    def test_other_peoples_torrents_keep_their_data(self):
        # (command line, the distribution's torrent, others' that merely hold
        # the marker or open with it): only the first goes, status counts it
        # alone as the distribution's, and the others' data stays.
        ubuntu_flavours = ["ubuntu-mate-24.04.1-desktop-amd64.iso",
                           "ubuntu-budgie-24.04.1-desktop-amd64.iso",
                           "ubuntu-unity-24.04-desktop-amd64.iso"]
        cases = [
            (["-distro", "rocky"], "Rocky-9.3-x86_64-dvd", ["Rocky.1976.1080p.BluRay.x264"]),
            (["-distro", "nixos"], "nixos-24.05-x86_64.iso", ["my-nixos-dotfiles-backup"]),
            # Tails's own torrents are lower-case; the marker is not.
            (["-distro", "tails", "-relver", "6.10"], "tails-amd64-6.10.img",
             ["Tails.of.the.City.S01"]),
            # Other products of Ubuntu and openSUSE open with the same word.
            (["-distro", "ubuntu"], "ubuntu-24.04.1-desktop-amd64.iso",
             ubuntu_flavours + ["ubuntu-core-24-amd64.img.xz"]),
            (["-distro", "ubuntu", "-relver", "24"], "ubuntu-24.04.1-live-server-amd64.iso",
             ["ubuntu-core-24-amd64.img.xz"] + ubuntu_flavours),
            (["-distro", "opensuse"], "openSUSE-Leap-15.6-DVD-x86_64-Media.iso",
             ["openSUSE-Leap-Micro.x86_64-6.0-Default-SelfInstall.install.iso",
              "openSUSE-Leap-Micro-5.5-DVD-x86_64-Media.iso"]),
        ]
        for args, theirs, others in cases:
            with self.subTest(args=args):
                self.daemon.remove_all()
                removed, _ = self.seed_complete(theirs)
                kept = {name: self.seed_complete(name) for name in others}
                # The flavours' images are their own flavours' torrents, the
                # rest no distribution's.
                self.assertCounted(args[1], [theirs],
                                   len([name for name in others if name not in ubuntu_flavours]))
                self.assertRemoved(self.remove(args), [theirs])
                self.assertEqual(sorted(self.names()), sorted(others))
                self.wait_gone(removed)
                for path, data in kept.values():
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data)

    def assertCounted(self, word, theirs, others):
        """status -json -distro WORD lists `theirs` as WORD's, and counts
        `others` torrents as no distribution's."""
        code, out, err = run(["status", "-json", "-distro", word], self.world.binary_env())
        self.assertEqual((code, err), (0, b""), out)
        document = json.loads(out)
        self.assertEqual([t["name"] for t in document["distributions"][0]["torrent_list"]],
                         theirs)
        self.assertEqual(document["other"]["torrents"], others)

    def test_refused_command_lines_remove_nothing(self):
        # Each of these once removed every Debian release with its data.
        disagree = (b"expected -distro NAME -relver VERSION, in that order: "
                    b"the flags and the positions disagree")
        cases = [(["-relver=12.4.0", "debian"], disagree), (["--", "debian"], disagree),
                 (["-distro", "debian", "-relver", ""],
                  b"leave -relver out to remove every release: the release is empty")]
        seeded = ["debian-12.4.0-amd64-DVD-1.iso", "debian-12.5.0-amd64-DVD-1.iso"]
        self.seed_magnets(seeded)
        for args, message in cases:
            with self.subTest(args=args):
                self.assertLog(self.remove(args), 1, [message])
                self.assertEqual(Counter(self.names()), Counter(seeded))

    def test_removed_names_are_printable(self):
        # Names the daemon holds are outside text: each removal stays one log
        # line, with nothing that recolours, retitles or forges a line.
        hostile = {"debian-\x1b[31mred": b"debian-\\x1b[31mred",
                   "debian-\x1b]0;owned\x07title": b"debian-\\x1b]0;owned\\atitle",
                   "debian-x\n2099/01/01 00:00:00 forged": b"debian-x\\n2099/01/01 00:00:00 forged"}
        self.seed_magnets(list(hostile))
        self.assertRemovedLines(self.remove(["-distro", "debian"]),
                                [shown + b" removed" for shown in hostile.values()])
        self.assertEqual(self.names(), [])

    def seed_complete(self, name):
        """A torrent whose whole data lies in the download dir: (path, data)."""
        data = torrent.make_data_file(self.daemon.download_dir, name, 70000)
        meta = os.path.join(self.world.tmp, name + ".torrent")
        torrent.make_torrent(meta, name, data)
        self.daemon.add_torrent_file(meta)
        self.daemon.wait_complete(name, timeout=15)
        return os.path.join(self.daemon.download_dir, name), data

    def wait_gone(self, path):
        # The daemon may delete the data just after it has answered.
        deadline = time.monotonic() + GONE_TIMEOUT
        while os.path.exists(path):
            if time.monotonic() > deadline:
                self.fail("%s still on disk %ss after its removal" % (path, GONE_TIMEOUT))
            time.sleep(0.05)


def listing(*torrents):
    """A torrent-get answer step, with the tag copied from the request."""
    return {"echo_tag": True,
            "body": {"result": "success", "arguments": {"torrents": list(torrents)}}}


OK_STEP = {"echo_tag": True, "body": {"result": "success", "arguments": {}}}
GET_BODY = re.compile(r'\{"method":"torrent-get","arguments":\{"fields":\["id","name","hashString",'
                      r'"downloadDir"\]\},'
                      r'"tag":\d+\}\n')


def hash_of(number):
    """A made-up info hash: 40 hex digits."""
    return "%040x" % number


def entry(number, name):
    return {"id": number, "name": name, "hashString": hash_of(number)}


class RemoveFakeDaemonTest(BinaryCase):
    def run_against(self, steps, args):
        """(result, requests) of `remove args` against a scripted daemon."""
        with FakeDaemon(steps) as fake:
            env = {"TX_RPC_URL": "127.0.0.1", "TX_RPC_PORT": str(fake.port),
                   "TX_RPC_USER": "u", "TX_RPC_PASS": "p", "TX_RPC_USE_HTTPS": "false"}
            result = run(["remove", *args], env)
            return result, fake.requests

    def methods(self, requests):
        return [(r["json"] or {}).get("method") for r in requests]

    def test_failing_torrent_get_removes_nothing(self):
        result, requests = self.run_against([{"status": 500}], ["-distro", "rocky"])
        self.assertLog(result, 1, [b"'torrent-get' rpc method failed: "
                                   b"HTTP error 500: Internal Server Error"])
        self.assertEqual(self.methods(requests), ["torrent-get"])

    def test_failing_torrent_remove_logs_no_removal(self):
        steps = [listing(entry(7, "Rocky-8.9-x86_64-dvd"), entry(9, "Rocky-9.3-x86_64-dvd")),
                 {"echo_tag": True, "body": {"result": "error text"}}]
        result, requests = self.run_against(steps, ["-distro", "rocky"])
        self.assertLog(result, 1, [b"'torrent-remove' rpc method failed: http request ok "
                                   b"but payload does not indicate success: error text"])
        self.assertEqual(self.methods(requests), ["torrent-get", "torrent-remove"])
        self.assertEqual(sorted(requests[1]["json"]["arguments"]["ids"]), [hash_of(7), hash_of(9)])

    def test_no_match_sends_no_removal(self):
        # The fake would answer a removal; none may arrive.
        cases = [
            ("no match", [listing(entry(1, "Fedora-Server-40"), entry(2, "Rocky.8.Mile"),
                                  entry(3, "Rocky-9.3-x86_64-dvd"))]),
            ("a match without hash", [listing({"id": 4, "name": "Rocky-8.9-x86_64-dvd"})]),
            ("no torrents", [listing()]),
        ]
        for label, steps in cases:
            with self.subTest(label):
                result, requests = self.run_against(steps + [OK_STEP],
                                                    ["-distro", "rocky", "-relver", "8"])
                self.assertEqual(result, (0, b"", b""))
                self.assertEqual(len(requests), 1)
                self.assertRegex(requests[0]["body"], GET_BODY)
                self.assertEqual(requests[0]["path"], "/transmission/rpc")

    def test_every_match_is_removed_and_incomplete_entries_skipped(self):
        steps = [listing({"id": 2, "name": "Rocky-8.9-no-hash"}, {"id": 3, "hashString": hash_of(3)},
                         {"id": 8, "name": "Rocky-8.9-odd-hash", "hashString": "recently-active"},
                         entry(4, "Rocky-8.9-x86_64-dvd"), entry(5, "Rocky-8.9-x86_64-dvd"),
                         entry(6, "Rocky-9.3-x86_64-dvd")),
                 OK_STEP]
        (code, out, err), requests = self.run_against(steps, ["-distro", "rocky", "-relver", "8"])
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(log_messages(err), [b"Rocky-8.9-x86_64-dvd removed"] * 2)
        self.assertEqual(len(requests), 2)
        arguments = json.loads(requests[1]["body"])["arguments"]
        self.assertEqual(sorted(arguments["ids"]), [hash_of(4), hash_of(5)])
        self.assertEqual(list(arguments), ["ids", "delete-local-data"])
        self.assertIs(arguments["delete-local-data"], True)


if __name__ == "__main__":
    unittest.main()
