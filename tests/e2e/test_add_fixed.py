"""add for the distributions whose torrent addresses follow from the release.

A real transmission-daemon is asked to add each address; it fetches the
torrent files itself, through our intercepting proxy, which serves small
tracker-less torrents at exactly the addresses the binary composes (the
origins are the constants in the catalog rows of src/distros/catalog.cpp). A route exists only for the
exact path, doubled slashes included, so any other spelling is a 404.
"""

import os
import sys
import time
import unittest

from e2e.harness import BinaryCase, LoopbackWorld, log_messages, run
from support import torrent
from support.daemon import FETCH_NOT_FOUND_RESULT
from support.http_fixture import Answer
from support.tcp_relay import RpcConnectionCounter

# (word, release, host, [(path, name inside the torrent)]) in submission order.
VARIANTS = [
    # AlmaLinux's tree is under /almalinux/ of its repository server.
    ("almalinux", "9.3", "repo.almalinux.org", [
        ("/almalinux/9.3/isos/%s/AlmaLinux-9.3-%s.torrent" % (arch, arch),
         "AlmaLinux-9.3-%s-dvd" % arch) for arch in ("aarch64", "ppc64le", "s390x", "x86_64")
    ]),
    # From 10.0 on, the x86_64_v2 image after the other four.
    ("almalinux", "10.2", "repo.almalinux.org", [
        ("/almalinux/10.2/isos/%s/AlmaLinux-10.2-%s.torrent" % (arch, arch),
         "AlmaLinux-10.2-%s" % arch)
        for arch in ("aarch64", "ppc64le", "s390x", "x86_64", "x86_64_v2")
    ]),
    ("debian", "12.5.0", "cdimage.debian.org", [
        ("/debian-cd/current//amd64/bt-dvd/debian-12.5.0-amd64-DVD-1.iso.torrent",
         "debian-12.5.0-amd64-DVD-1.iso"),
        ("/debian-cd/current//arm64/bt-dvd/debian-12.5.0-arm64-DVD-1.iso.torrent",
         "debian-12.5.0-arm64-DVD-1.iso"),
        ("/debian-cd/current//ppc64el/bt-dvd/debian-12.5.0-ppc64el-DVD-1.iso.torrent",
         "debian-12.5.0-ppc64el-DVD-1.iso"),
        ("/debian-cd/current//s390x/bt-dvd/debian-12.5.0-s390x-DVD-1.iso.torrent",
         "debian-12.5.0-s390x-DVD-1.iso"),
    ]),
    ("devuan", "daedalus", "files.devuan.org", [
        ("/devuan_daedalus.torrent", "devuan_daedalus"),
    ]),
    ("tails", "6.0", "tails.net", [
        ("/torrents/files//tails-amd64-6.0.img.torrent", "tails-amd64-6.0.img"),
        ("/torrents/files//tails-amd64-6.0.iso.torrent", "tails-amd64-6.0.iso"),
    ]),
]
DEBIAN = next(variant for variant in VARIANTS if variant[0] == "debian")

# Debian 12.4.0: only its first torrent is served, the second is a 404.
BROKEN_HOST = "cdimage.debian.org"
BROKEN_SERVED = ("/debian-cd/current//amd64/bt-dvd/debian-12.4.0-amd64-DVD-1.iso.torrent",
                 "debian-12.4.0-amd64-DVD-1.iso")
BROKEN_PATHS = [BROKEN_SERVED[0]] + [
    "/debian-cd/current//%s/bt-dvd/debian-12.4.0-%s-DVD-1.iso.torrent" % (a, a)
    for a in ("arm64", "ppc64el", "s390x")]

ADD_FAILED_RESULT = b"'torrent-add' rpc method failed: http request ok but payload does not indicate success: "


class AddFixedTest(BinaryCase):
    @classmethod
    def setUpClass(cls):
        cls.world = LoopbackWorld().__enter__()
        cls.addClassCleanup(cls.world.__exit__)
        cls.hashes = {}  # torrent name -> info hash
        files = os.path.join(cls.world.tmp, "torrents")
        os.makedirs(files)
        served = [(host, path, name) for _, _, host, entries in VARIANTS
                  for path, name in entries] + [(BROKEN_HOST, *BROKEN_SERVED)]
        for host, path, name in served:
            out = os.path.join(files, name + ".torrent")
            # The data is nowhere on disk: the torrents stay incomplete.
            cls.hashes[name] = torrent.make_torrent(out, name, name.encode() * 700)
            cls.world.routes.add_file(path, out, host=host, headers=[
                ("Content-Type", "application/x-bittorrent")])

    def setUp(self):
        self.reset()

    def reset(self):
        """An empty daemon, and a fresh start in the proxy's log."""
        self.world.daemon.remove_all()
        self.mark = self.world.mark()

    def add(self, word, release, **env):
        return run(["add", "-distro", word, "-relver", release],
                   self.world.binary_env(**env))

    def held(self):
        """{name: info hash} of the daemon's torrents."""
        return {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}

    def assertAdded(self, result, host, entries):
        names = [name for _, name in entries]
        self.assertLog(result, 0, [name.encode() + b" added" for name in names])
        self.assertEqual(self.held(), {n: self.hashes[n] for n in names})
        # Fetched by the daemon through a tunnel to `host`, as composed.
        self.assertEqual(self.world.fetched(self.mark), [(host, p) for p, _ in entries])

    def test_each_variant_adds_its_torrents_in_order(self):
        for word, release, host, entries in VARIANTS:
            with self.subTest(distro=word, release=release):
                self.reset()
                self.assertAdded(self.add(word, release), host, entries)

    def test_second_add_of_a_release_logs_the_same_lines(self):
        word, release, host, entries = DEBIAN
        self.assertAdded(self.add(word, release), host, entries)
        self.mark = self.world.mark()
        # The daemon answers torrent-duplicate this time.
        self.assertAdded(self.add(word, release), host, entries)

    def test_wrong_password_is_refused_and_never_shown(self):
        wrong = "Wr0ng-pa55-7c1e"
        code, out, err = self.add("debian", "12.5.0", TX_RPC_PASS=wrong)
        self.assertLog((code, out, err), 1,
                       [b"'torrent-add' rpc method failed: HTTP error 401: Unauthorized"])
        for secret in (wrong, self.world.daemon.password):
            self.assertNotIn(secret.encode(), out + err)
        self.assertEqual((self.held(), self.world.fetched(self.mark)), ({}, []))

    def test_address_the_daemon_cannot_fetch_ends_the_run(self):
        code, out, err = self.add("debian", "12.4.0")
        messages = log_messages(err)
        self.assertEqual((code, out, len(messages)), (1, b"", 2), err)
        self.assertEqual(messages[0], BROKEN_SERVED[1].encode() + b" added")
        # The daemon's own words, which each generation has of its own.
        self.assertEqual(messages[1], ADD_FAILED_RESULT + FETCH_NOT_FOUND_RESULT[
            self.world.daemon.generation].encode())
        self.assertEqual(self.held(), {BROKEN_SERVED[1]: self.hashes[BROKEN_SERVED[1]]})
        # The third and fourth addresses were never sent.
        self.assertEqual(self.world.fetched(self.mark),
                         [(BROKEN_HOST, p) for p in BROKEN_PATHS[:2]])

    def test_one_connection_to_the_daemon_for_four_adds(self):
        word, release, host, entries = DEBIAN
        with RpcConnectionCounter(self.world.daemon.port) as relay:
            started = time.monotonic()
            result = self.add(word, release, TX_RPC_PORT=str(relay.port))
            elapsed = time.monotonic() - started
            connections = relay.connections
        self.assertAdded(result, host, entries)
        # Figures for the record, not a timed assertion.
        print("\n[figures] add debian 12.5.0 (4 torrents): %.3f s wall, "
              "%d TCP connection(s) to the RPC port" % (elapsed, connections),
              file=sys.stderr)
        self.assertEqual(connections, 1)


if __name__ == "__main__":
    unittest.main()
