"""What a release feed says cannot make the daemon read its own disk, nor
put raw bytes into the log, through the built binary and a real daemon.

The daemon reads any torrent-add filename other than an http, https (or ftp)
address or a magnet link as a path on its own machine, a relative one from
its working directory; so only absolute http and https addresses and magnet
links are handed to it. The NixOS feed is served through the suite's proxy,
and its good assets point at small tracker-less torrents fetched the same way.
"""

import base64
import json
import os
import unittest
from urllib.parse import urlsplit

from e2e.harness import WorldCase, log_messages, run
from support import torrent
from support.http_fixture import Answer

# The origins' hosts, as in src/distros/nixos.h.
GITHUB_API = "api.github.com"
DOWNLOADS = "github.com"
FEED_PATH = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
ASSET_DIR = "/AnimMouse/NixOS-ISO-Torrents/releases/download/24.05/"

FIRST = "nixos-minimal-24.05-x86_64-linux.iso"
LAST = "nixos-gnome-24.05-x86_64-linux.iso"
LOCAL = "nixos-planted-on-the-daemons-disk.iso"  # the torrent a path would load

REFUSED = b": not an absolute http or https address nor a magnet link"


def asset_url(file):
    return "https://%s%s%s" % (DOWNLOADS, ASSET_DIR, file)


def feed(urls):
    assets = [{"id": 170000000 + i, "name": "asset-%d.torrent" % i,
               "content_type": "application/x-bittorrent", "browser_download_url": url}
              for i, url in enumerate(urls)]
    return json.dumps({"tag_name": "24.05", "name": "NixOS 24.05", "assets": assets}).encode()


class FeedCase(WorldCase):
    """One loopback world for the class; an empty daemon for each test."""



    @classmethod
    def serve_torrent(cls, name):
        """Serves a small torrent named `name` on the downloads host; returns
        (its address, its info hash)."""
        file = "%d.torrent" % len(os.listdir(cls.files))
        path = os.path.join(cls.files, file)
        info_hash = torrent.make_torrent(path, name, name.encode() * 50)
        cls.world.routes.add_file(ASSET_DIR + file, path, host=DOWNLOADS, headers=[
            ("Content-Type", "application/octet-stream")])
        return asset_url(file), info_hash

    def serve_feed(self, urls):
        self.world.routes.add(FEED_PATH, Answer(200, headers=[
            ("Content-Type", "application/json; charset=utf-8")], body=feed(urls)),
            host=GITHUB_API)

    def add_nixos(self):
        return run(["add", "-distro", "nixos", "-relver", "24.05"], self.world.binary_env())

    def held(self):
        return {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}


class LocalAddressTest(FeedCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first_url, cls.first_hash = cls.serve_torrent(FIRST)
        cls.last_url, _ = cls.serve_torrent(LAST)
        # A torrent file on the daemon's own disk, by absolute path and, from
        # the daemon's working directory, by relative path.
        cls.local_path = os.path.join(cls.files, "planted.torrent")
        torrent.make_torrent(cls.local_path, LOCAL, LOCAL.encode() * 50)
        cls.relative = os.path.relpath(cls.local_path, cls.world.daemon.workdir)
        with open(cls.local_path, "rb") as f:
            cls.local_base64 = base64.b64encode(f.read()).decode()

    def test_only_web_and_magnet_addresses_reach_the_daemon(self):
        # (the feed's address, as the error shows it). Before, the daemon
        # loaded the file behind each path ("... added").
        cases = [
            (self.local_path, self.local_path),
            (self.relative, self.relative),
            ("file://" + self.local_path, "file://" + self.local_path),
            ("data:application/x-bittorrent;base64," + self.local_base64,
             "data:application/x-bittorrent;base64," + self.local_base64),
            # The daemon compares its prefixes as written: to it this is a file name.
            (self.last_url.upper(), self.last_url.upper()),
            ("ftp://feed:hunter2@127.0.0.1/x.torrent", "ftp://feed:***@127.0.0.1/x.torrent"),
        ]
        for address, shown in cases:
            with self.subTest(address=address[:60]):
                self.setUp()
                self.serve_feed([self.first_url, address, self.last_url])
                code, out, err = self.add_nixos()
                self.assertEqual((code, out), (1, b""), err)
                # The first stays added; nothing is sent for the refused
                # address, nor for the one after it.
                self.assertEqual(log_messages(err), [
                    FIRST.encode() + b" added",
                    b'refused torrent address "' + shown.encode() + b'"' + REFUSED])
                self.assertEqual(self.held(), {FIRST: self.first_hash})
                self.assertEqual(self.world.fetched(self.mark),
                                 [(GITHUB_API, FEED_PATH), (DOWNLOADS, urlsplit(self.first_url).path)])


class AddedNameTest(FeedCase):
    def test_added_names_are_printable(self):
        # The daemon reports the name inside the torrent as it is; the log
        # line shows it escaped, as one line.
        name = "nixos-\x1b[31mred\x1b]0;owned\x07-x\n2099/01/01 00:00:00 forged \u00e9"
        url, info_hash = self.serve_torrent(name)
        self.serve_feed([url])
        self.assertLog(self.add_nixos(), 0, [
            b"nixos-\\x1b[31mred\\x1b]0;owned\\a-x\\n2099/01/01 00:00:00 forged \xc3\xa9 added"])
        self.assertEqual(self.held(), {name: info_hash})


if __name__ == "__main__":
    unittest.main()
