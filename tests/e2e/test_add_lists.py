"""add for the distributions that read a published list: the FreeBSD magnet
list and the NixOS release feed.

The binary fetches the list or feed through our intercepting proxy and hands
what it found to a real transmission-daemon. Magnet links carry made-up info
hashes and no trackers (the daemon has DHT and the rest off), so the daemon
only records them under their dn= names; the feed's assets point at small
tracker-less torrents that the daemon fetches through the same proxy.
"""

import hashlib
import json
import os
import unittest

from e2e.harness import BinaryCase, LoopbackWorld, fatal_messages, log_messages, run
from support import torrent
from support.http_fixture import Answer

# The origins' hosts, as in the catalog rows of src/distros/catalog.cpp.
FREEBSD = "people.freebsd.org"
GITHUB_API = "api.github.com"
DOWNLOADS = "github.com"  # where the feed's assets say they are

FEED_PATH = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
ASSET_DIR = "/AnimMouse/NixOS-ISO-Torrents/releases/download/24.05/"
GITHUB_ACCEPT = ["application/vnd.github.v3.text-match+json",
                 "application/vnd.github.moondragon+json"]


def made_up_hash(name):
    return hashlib.sha1(b"isoferry test " + name.encode()).hexdigest()


class ListCase(BinaryCase):
    """One loopback world for the class; an empty daemon for each test."""

    @classmethod
    def setUpClass(cls):
        cls.world = LoopbackWorld().__enter__()
        cls.addClassCleanup(cls.world.__exit__)

    def setUp(self):
        self.world.daemon.remove_all()
        self.mark = self.world.mark()

    def add(self, word, release):
        return run(["add", "-distro", word, "-relver", release], self.world.binary_env())

    def held(self):
        """{name: info hash} of the daemon's torrents."""
        return {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}

    def binary_requests(self):
        """The binary's own GETs since the mark (the daemon's carry its own
        User-Agent)."""
        return [r for r in self.world.proxy.log.requests[self.mark:]
                if r.method == "GET" and r.header_values("User-Agent") == ["isoferry"]]


# FreeBSD 13.0's list: (name, hash) of what each line should add, in order.
DISC1 = "FreeBSD-13.0-RELEASE-amd64-disc1.iso"
DVD1 = "FreeBSD-13.0-RELEASE-arm64-aarch64-dvd1.iso"
MEMSTICK = "FreeBSD-13.0-RELEASE-amd64-memstick.img"
BOOTONLY = "FreeBSD-13.0-RELEASE-i386-bootonly.iso"
LIST_PATH = "/~jmg/FreeBSD-13.0-R-magnet.txt"


def magnet_list():
    link = {n: torrent.magnet(made_up_hash(n), n) for n in (DISC1, DVD1, MEMSTICK, BOOTONLY)}
    lines = ["# FreeBSD 13.0-RELEASE magnet links",
             "",
             "%s %s" % (DISC1, link[DISC1]),  # the file name before the link stays home
             link[DVD1],
             link[MEMSTICK],
             link[MEMSTICK],  # twice: the daemon answers torrent-duplicate
             "MAGNET:?xt=urn:btih:%s" % made_up_hash("capitals"),  # not a link
             "%s\tsha256 %s" % (link[BOOTONLY], "ab" * 32)]  # text after a tab stays home
    return "".join(line + "\r\n" for line in lines).encode()


class FreeBSDListTest(ListCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.world.routes.add(LIST_PATH, Answer(200, headers=[
            ("Content-Type", "text/plain; charset=UTF-8")], body=magnet_list()), host=FREEBSD)

    def test_each_magnet_link_is_added_in_list_order(self):
        added = [DISC1, DVD1, MEMSTICK, MEMSTICK, BOOTONLY]
        # A whole line would be taken for a file on the daemon's machine and
        # refused; text kept after the tab would show in the reported name.
        self.assertLog(self.add("freebsd", "13.0"), 0, [n.encode() + b" added" for n in added])
        self.assertEqual(self.held(), {n: made_up_hash(n) for n in added})
        self.assertEqual(self.world.fetched(self.mark), [(FREEBSD, LIST_PATH)])
        (request,) = self.binary_requests()
        self.assertEqual(request.header_values("Accept"), [])

    def test_a_list_of_no_release_adds_nothing(self):
        """A list with no link, or with more links than any release has
        (1,024), ends the run before anything is sent."""
        many = "".join(torrent.magnet(made_up_hash("m%d" % i), "m%d" % i) + "\n"
                       for i in range(1025))
        cases = [("13.8", "# no links yet\n", b"no torrent found for release 13.8 at "),
                 ("13.9", many, b"too many torrents for release 13.9 at ")]
        for release, body, error in cases:
            with self.subTest(release=release):
                self.setUp()
                path = "/~jmg/FreeBSD-%s-R-magnet.txt" % release
                self.world.routes.add(path, Answer(200, body=body.encode()), host=FREEBSD)
                at = b"https://" + FREEBSD.encode() + path.encode()
                tail = b": 1025, more than 1024" if len(body) > 100 else b""
                self.assertLog(self.add("freebsd", release), 1, [error + at + tail])
                self.assertEqual(self.held(), {})
                self.assertEqual(self.world.fetched(self.mark), [(FREEBSD, path)])

    def test_missing_list_ends_the_run_with_nothing_added(self):
        code, out, err = self.add("freebsd", "13.2")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(fatal_messages(err), [b"Error: 404 404 Not Found"])
        self.assertEqual(self.held(), {})
        self.assertEqual(self.world.fetched(self.mark),
                         [(FREEBSD, "/~jmg/FreeBSD-13.2-R-magnet.txt")])


# NixOS 24.05's assets: (file, name inside the torrent).
ASSETS = [("nixos-gnome-24.05.1503.752c634c09ce-x86_64-linux.iso.torrent",
           "nixos-gnome-24.05.1503.752c634c09ce-x86_64-linux.iso"),
          ("nixos-minimal-24.05.1503.752c634c09ce-x86_64-linux.iso.torrent",
           "nixos-minimal-24.05.1503.752c634c09ce-x86_64-linux.iso"),
          ("nixos-plasma6-24.05.1503.752c634c09ce-aarch64-linux.iso.torrent",
           "nixos-plasma6-24.05.1503.752c634c09ce-aarch64-linux.iso")]


def feed(assets):
    """A release the way the REST API describes it; `assets` is [(file,
    with_url)]."""
    def asset(number, file, with_url):
        entry = {"id": 170000000 + number, "name": file, "label": "",
                 "content_type": "application/x-bittorrent", "state": "uploaded",
                 "size": 53280, "download_count": 42}
        if with_url:
            entry["browser_download_url"] = "https://%s%s%s" % (DOWNLOADS, ASSET_DIR, file)
        return entry
    release = {"url": "https://%s/repos/AnimMouse/NixOS-ISO-Torrents/releases/158000001" % GITHUB_API,
               "tag_name": "24.05", "name": "NixOS 24.05", "draft": False, "prerelease": False,
               "assets": [asset(i, f, u) for i, (f, u) in enumerate(assets)],
               "body": "Torrents of the NixOS 24.05 images."}
    return json.dumps(release, indent=2).encode()


class NixosFeedTest(ListCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.hashes = {}
        files = os.path.join(cls.world.tmp, "torrents")
        os.makedirs(files)
        for file, name in ASSETS:
            out = os.path.join(files, file)
            cls.hashes[name] = torrent.make_torrent(out, name, name.encode() * 500)
            cls.world.routes.add_file(ASSET_DIR + file, out, host=DOWNLOADS, headers=[
                ("Content-Type", "application/octet-stream")])

    def serve_feed(self, body):
        self.world.routes.add(FEED_PATH, Answer(200, headers=[
            ("Content-Type", "application/json; charset=utf-8")], body=body), host=GITHUB_API)

    def test_every_asset_is_added_whatever_the_release(self):
        self.serve_feed(feed([(f, True) for f, _ in ASSETS]))
        names = [n for _, n in ASSETS]
        for release in ("24.05", "23.11", "anything"):
            with self.subTest(release=release):
                self.setUp()
                self.assertLog(self.add("nixos", release), 0, [n.encode() + b" added" for n in names])
                self.assertEqual(self.held(), {n: self.hashes[n] for n in names})
                self.assertEqual(self.world.fetched(self.mark),
                                 [(GITHUB_API, FEED_PATH)] +
                                 [(DOWNLOADS, ASSET_DIR + f) for f, _ in ASSETS])
                (request,) = self.binary_requests()
                self.assertEqual(request.header_values("Accept"), GITHUB_ACCEPT)

    def test_asset_without_address_ends_the_run_at_its_turn(self):
        self.serve_feed(feed([(ASSETS[0][0], True), (ASSETS[1][0], False), (ASSETS[2][0], True)]))
        code, out, err = self.add("nixos", "24.05")
        self.assertEqual((code, out), (1, b""), err)
        messages = log_messages(err)  # this error text has no newline of its own
        self.assertEqual(len(messages), 2, err)
        self.assertEqual(messages[0], ASSETS[0][1].encode() + b" added")
        self.assertIn(b"browser_download_url", messages[1])
        self.assertEqual(self.held(), {ASSETS[0][1]: self.hashes[ASSETS[0][1]]})
        # The third asset was never sent, so never fetched.
        self.assertEqual(self.world.fetched(self.mark),
                         [(GITHUB_API, FEED_PATH), (DOWNLOADS, ASSET_DIR + ASSETS[0][0])])

    def test_feed_without_assets_is_an_error(self):
        self.serve_feed(feed([]))
        self.assertLog(self.add("nixos", "24.05"), 1, [
            b"no torrent found at https://" + GITHUB_API.encode() + FEED_PATH.encode()])
        self.assertEqual(self.held(), {})

    def test_truncated_feed_adds_nothing(self):
        whole = feed([(f, True) for f, _ in ASSETS])
        self.serve_feed(whole[:whole.index(b"releases/download")])
        self.assertLog(self.add("nixos", "24.05"), 1, [b"unexpected end of JSON input"])
        self.assertEqual(self.held(), {})
        self.assertEqual(self.world.fetched(self.mark), [(GITHUB_API, FEED_PATH)])


if __name__ == "__main__":
    unittest.main()
