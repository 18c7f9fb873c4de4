"""add and remove for archlinux, through the built binary, against a real
transmission-daemon.

The binary reads the JSON release list through our intercepting proxy; the
daemon fetches the torrent file the list names through the same proxy (its
address ends in a slash, as the server publishes it), or is handed the
list's magnet link, which carries a made-up info hash and no trackers.
"""

import hashlib
import json
import os
import unittest

from e2e.harness import BinaryCase, LoopbackWorld, log_messages, run
from support import torrent
from support.http_fixture import Answer

# The origin's host and the list's path, as in the catalog row of src/distros/catalog.cpp.
ARCHLINUX = "archlinux.org"
LIST_PATH = "/api/v1/releng/releases/"
LIST = "https://%s%s" % (ARCHLINUX, LIST_PATH)
JSON = [("Content-Type", "application/json")]


def made_up_hash(name):
    return hashlib.sha1(b"isoferry archlinux " + name.encode()).hexdigest()


def image(version):
    return "archlinux-%s-x86_64.iso" % version


def torrent_path(version):
    return "/releng/releases/%s/torrent/" % version


def release(version, available=True, torrent_url=True, magnet_uri=True):
    """One release as the list describes it, null where it has nothing."""
    return {
        "id": int(version.replace(".", "")) % 1000, "version": version,
        "kernel_version": "6.17.7", "release_date": version.replace(".", "-"),
        "available": available, "info": "Release **notes**.",
        "iso_url": "/iso/%s/%s" % (version, image(version)),
        "magnet_uri": (torrent.magnet(made_up_hash(image(version)), image(version))
                       if magnet_uri else None),
        "torrent_url": torrent_path(version) if torrent_url else None,
        "md5_sum": None, "sha1_sum": None,
        "sha256_sum": "ab" * 32, "b2_sum": None,
        "pgp_fingerprint": "3E80CA1A8B89F69CBA57D98A76A5EF9054449A5C", "wkd_email": None,
        "created": "2025-11-01T09:00:00Z", "last_modified": "2025-11-01T10:00:00Z",
    }


def release_list(releases, latest):
    return json.dumps({"version": 1, "releases": releases, "latest_version": latest},
                      indent=2).encode()


# Newest first: 2025.12.01 is listed but not yet available, 2025.10.01 has
# only its magnet.
RELEASES = [release("2025.12.01", available=False, magnet_uri=False), release("2025.11.01"),
            release("2025.10.01", torrent_url=False)]


class ArchlinuxTest(BinaryCase):
    @classmethod
    def setUpClass(cls):
        cls.world = LoopbackWorld().__enter__()
        cls.addClassCleanup(cls.world.__exit__)
        files = os.path.join(cls.world.tmp, "torrents")
        os.makedirs(files)
        cls.hashes = {}
        for version in ("2025.12.01", "2025.11.01"):
            out = os.path.join(files, version + ".torrent")
            name = image(version)
            cls.hashes[name] = torrent.make_torrent(out, name, name.encode() * 500)
            cls.world.routes.add_file(torrent_path(version), out, host=ARCHLINUX, headers=[
                ("Content-Type", "application/x-bittorrent")])
        cls.serve_list(release_list(RELEASES, "2025.11.01"))

    @classmethod
    def serve_list(cls, body):
        cls.world.routes.add(LIST_PATH, Answer(200, headers=JSON, body=body), host=ARCHLINUX)

    def setUp(self):
        self.world.daemon.remove_all()
        self.mark = self.world.mark()

    def tearDown(self):
        self.serve_list(release_list(RELEASES, "2025.11.01"))

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        """{name: info hash} of the daemon's torrents."""
        return {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}

    def test_a_release_adds_its_torrent_file(self):
        for version in ("2025.11.01", "2025.12.01"):  # not available, but it has a torrent
            with self.subTest(version=version):
                self.setUp()
                name = image(version)
                self.assertLog(self.run_binary("add", "-distro", "archlinux", "-relver", version),
                               0, [name.encode() + b" added"])
                self.assertEqual(self.held(), {name: self.hashes[name]})
                self.assertEqual(self.world.fetched(self.mark),
                                 [(ARCHLINUX, LIST_PATH), (ARCHLINUX, torrent_path(version))])

    def test_latest_is_the_lists_latest_version(self):
        name = image("2025.11.01")
        self.assertLog(self.run_binary("add", "-distro", "archlinux", "-relver", "latest"), 0,
                       [b"archlinux: latest release is 2025.11.01", name.encode() + b" added"])
        self.assertEqual(self.held(), {name: self.hashes[name]})

    def test_a_release_without_torrent_file_adds_its_magnet(self):
        name = image("2025.10.01")
        self.assertLog(self.run_binary("add", "-distro", "archlinux", "-relver", "2025.10.01"), 0,
                       [name.encode() + b" added"])
        self.assertEqual(self.held(), {name: made_up_hash(name)})
        self.assertEqual(self.world.fetched(self.mark), [(ARCHLINUX, LIST_PATH)])

    def test_what_the_list_cannot_give_adds_nothing(self):
        at = b'Get "' + LIST.encode() + b'": '
        cases = [
            ("unknown release", RELEASES, "2025.09.01",
             b"the release list names no release 2025.09.01"),
            ("neither torrent nor magnet",
             [release("2025.09.01", torrent_url=False, magnet_uri=False)], "2025.09.01",
             b'release 2025.09.01 of the release list has no torrent: its "torrent_url" is '
             b'null and it has no "magnet_uri" with an info hash'),
            ("releases not a list", {"version": "2025.11.01"}, "2025.11.01",
             b'the release list has no "releases" array'),
        ]
        for what, releases, version, error in cases:
            with self.subTest(what):
                self.setUp()
                self.serve_list(release_list(releases, None))
                self.assertLog(self.run_binary("add", "-distro", "archlinux", "-relver", version),
                               1, [at + error])
                self.assertEqual(self.held(), {})
                self.assertEqual(self.world.fetched(self.mark), [(ARCHLINUX, LIST_PATH)])

    def test_latest_of_a_list_that_names_none_is_an_error(self):
        self.serve_list(release_list(RELEASES, None))
        self.assertLog(self.run_binary("add", "-distro", "archlinux", "-relver", "latest"), 1,
                       [b'Get "' + LIST.encode() + b'": no release found in the release index'])
        self.assertEqual(self.held(), {})

    def test_follow_of_a_line_takes_its_newest_release_of_the_list(self):
        """The list's latest is already of the next line: the line's newest
        is the newest of its available releases, not the latest alone."""
        self.serve_list(release_list(
            [release(version) for version in ("2026.01.01", "2025.12.01", "2025.11.01")],
            "2026.01.01"))
        name = image("2025.12.01")
        code, out, err = self.run_binary("follow", "-distro", "archlinux", "-relver", "2025")
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(log_messages(err), [
            b"archlinux: latest release of line 2025 is 2025.12.01", name.encode() + b" added"])
        self.assertEqual(self.held(), {name: self.hashes[name]})
        self.assertEqual(self.world.fetched(self.mark),
                         [(ARCHLINUX, LIST_PATH), (ARCHLINUX, torrent_path("2025.12.01"))])

    def test_remove_of_a_release_leaves_the_other(self):
        for version in ("2025.11.01", "2025.10.01"):
            self.run_binary("add", "-distro", "archlinux", "-relver", version)
        notes = "archlinux-notes.txt"
        self.world.daemon.add_magnet(torrent.magnet(made_up_hash(notes), notes))
        self.assertLog(self.run_binary("remove", "-distro", "archlinux", "-relver", "2025.10.01"),
                       0, [image("2025.10.01").encode() + b" removed"])
        self.assertEqual(sorted(self.held()), sorted([image("2025.11.01"), notes]))


if __name__ == "__main__":
    unittest.main()
