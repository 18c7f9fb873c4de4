"""ubuntu through the built binary, against a real daemon: add of a release
takes every link on its folder's page whose target is an image's torrent,
never a pre-release's, a zsync file or another host's, and a respin of four
parts (24.04.5.1) as a point release of its point release and series; latest
is the newest numbered folder of the root that links an image's torrent, so a
series whose folder holds only its beta's files is passed over; remove of a
series takes its point releases and their respins and leaves the flavours'
torrents and files that carry no release; follow retires a respin of an
older release.

The pages are served through our intercepting proxy in the shapes of
ubuntu_pages.py; the daemon fetches each torrent file through it too."""

import hashlib
import os
import unittest
from collections import Counter

from e2e.harness import WorldCase, log_messages, run
from e2e.ubuntu_pages import (BETA, HOST, NEWEST, ROOT_FOLDERS, TITLES, image_names,
                              release_files, release_page, root_page, serve_newest,
                              torrent_files)
from support import torrent
from support.http_fixture import Answer

HTML = [("Content-Type", "text/html;charset=UTF-8")]

# What a release folder may hold that is no torrent of the release: a
# pre-release's torrent, named as the server names them, and a link to
# another host's torrent.
NOT_TAKEN = [("ubuntu-24.04-beta-desktop-amd64.iso.torrent", "list.png",
              "Desktop image for 64-bit PC (AMD64) computers (BitTorrent download)"),
             ("ubuntu-24.04.1-desktop-amd64-SNAPSHOT1.iso.torrent", "list.png",
              "Desktop image snapshot (BitTorrent download)"),
             ("https://cdimage.ubuntu.com/kubuntu/releases/24.04.1/release/"
              "kubuntu-24.04.1-desktop-amd64.iso.torrent", "list.png",
              "Kubuntu (BitTorrent download)")]


class UbuntuTest(WorldCase):


    def page(self, path, body):
        self.world.routes.add(path, Answer(200, headers=HTML, body=body), host=HOST)

    def serve_torrent(self, path, name):
        out = os.path.join(self.files, hashlib.sha1(path.encode()).hexdigest() + ".torrent")
        # The data is nowhere on disk: the torrents stay incomplete.
        torrent.make_torrent(out, name, name.encode() * 500)
        self.world.routes.add_file(path, out, host=HOST, headers=[
            ("Content-Type", "application/x-bittorrent")])

    def serve_release(self, folder, title=None, stage=""):
        """The release folder's page, with every torrent file it links served
        (so taking a wrong one would show as one more add); returns the
        torrents' paths that add takes."""
        path = "/%s/" % folder
        files = release_files(folder, stage)
        self.page(path, release_page(title or TITLES.get(folder, folder), files + NOT_TAKEN))
        for name, _, _ in files + NOT_TAKEN[:2]:
            if name.endswith(".torrent"):
                self.serve_torrent(path + name, name[:-len(".torrent")])
        return [path + name for name in torrent_files(folder)] if not stage else []

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def seed(self, names):
        for i, name in enumerate(names):
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"%d:%s" % (i, name.encode())).hexdigest(), name))

    def test_add_takes_the_images_torrents_by_their_targets(self):
        """A point release's folder; and the folder of 24.04.5, which is the
        folder of its series too, whose desktop image is the respin
        24.04.5.1: a point release of either."""
        respin = ["ubuntu-24.04.5.1-desktop-amd64.iso", "ubuntu-24.04.5-live-server-amd64.iso"]
        cases = [("24.04.1", ["ubuntu-24.04.1-desktop-amd64.iso",
                              "ubuntu-24.04.1-live-server-amd64.iso"]),
                 ("24.04.5", respin),
                 ("24.04", respin)]
        for release, names in cases:
            with self.subTest(release=release):
                self.clear()
                taken = self.serve_release(release)
                self.assertEqual([path.rsplit("/", 1)[1][:-len(".torrent")] for path in taken],
                                 names)
                self.assertLog(self.run_binary("add", "-distro", "ubuntu", "-relver", release),
                               0, [name.encode() + b" added" for name in names])
                self.assertEqual(self.held(), sorted(names))
                self.assertEqual(self.world.fetched(self.mark),
                                 [(HOST, "/%s/" % release)] + [(HOST, path) for path in taken])

    def test_latest_is_the_newest_numbered_folder_with_an_image_torrent(self):
        """The root's newest numbered folder is read first; while it holds
        only its beta's files (whose torrent is served, so taking it would
        show) it is passed over for the next. The codenames' folders are
        never read, and the page latest chose is not fetched again by add."""
        out = [folder for folder in ROOT_FOLDERS if not folder[0].startswith(BETA)]
        cases = [("the newest folder is out", out, []),
                 ("the newest folder holds only a beta's files", ROOT_FOLDERS, [BETA])]
        for label, folders, betas in cases:
            with self.subTest(label):
                self.clear()
                self.page("/", root_page(folders))
                for folder in betas:
                    self.serve_release(folder, stage="beta")
                taken = self.serve_release(NEWEST)
                names = image_names(NEWEST)
                self.assertLog(self.run_binary("add", "-distro", "ubuntu", "-relver", "latest"),
                               0, [b"ubuntu: latest release is " + NEWEST.encode()]
                               + [name.encode() + b" added" for name in names])
                self.assertEqual(self.held(), sorted(names))
                self.assertEqual(self.world.fetched(self.mark), [(HOST, "/")] + [
                    (HOST, "/%s/" % folder) for folder in betas + [NEWEST]] + [
                    (HOST, path) for path in taken])

    def test_a_folder_without_an_image_torrent_adds_nothing(self):
        """A release's folder without an image's torrent; and latest over a
        root whose only numbered folder holds a beta's files."""
        cases = [(["-relver", "24.04.1"], None, ["24.04.1"],
                  b"no torrent found for release 24.04.1 at https://releases.ubuntu.com/24.04.1/"),
                 (["-relver", "latest"], [("26.04/", ""), ("resolute/", "")], ["26.04"],
                  b'Get "https://releases.ubuntu.com/": no release found in the release index')]
        for relver, root, read, message in cases:
            with self.subTest(relver=relver):
                self.clear()
                self.page("/24.04.1/", release_page("24.04.1 LTS (Noble Numbat)", NOT_TAKEN))
                if root is not None:
                    self.page("/", root_page(root))
                    self.serve_release(BETA, stage="beta")
                code, out, err = self.run_binary("add", "-distro", "ubuntu", *relver)
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [message])
                self.assertEqual(self.held(), [])
                self.assertEqual(self.world.fetched(self.mark), [(HOST, "/")] * (root is not None)
                                 + [(HOST, "/%s/" % folder) for folder in read])

    def test_remove_of_a_series_takes_its_point_releases(self):
        seeded = ["ubuntu-24.04-desktop-amd64.iso", "ubuntu-24.04.1-desktop-amd64.iso",
                  "ubuntu-24.04.1-live-server-amd64.iso", "ubuntu-24.04.5.1-desktop-amd64.iso",
                  "ubuntu-24.04.5-live-server-amd64.iso", "ubuntu-24.10-desktop-amd64.iso",
                  "kubuntu-24.04.1-desktop-amd64.iso", "ubuntu-notes.txt"]
        cases = [("24.04", seeded[:5]),
                 ("24.04.5", seeded[3:5]),  # a point release names its respin
                 ("24.04.5.1", seeded[3:4])]
        for release, removed in cases:
            with self.subTest(release=release):
                self.clear()
                self.seed(seeded)
                code, out, err = self.run_binary("remove", "-distro", "ubuntu", "-relver", release)
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(sorted(log_messages(err)),
                                 sorted(n.encode() + b" removed" for n in removed))
                self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(removed))

    def test_follow_retires_a_respin_of_an_older_release(self):
        """The newest release, 25.10, retires 24.04.5's respin and server
        image; following the line 24.04 adds the respin and server image of
        its newest point release and retires the one before it, and leaves
        25.10 alone. A beta's torrent names no release and stays."""
        beta = "ubuntu-26.04-beta-desktop-amd64.iso"
        older = ["ubuntu-24.04.4-desktop-amd64.iso", "ubuntu-24.04.4-live-server-amd64.iso"]
        respin = image_names("24.04.5")
        newest = image_names(NEWEST)
        serve_newest(lambda host, path, body, headers: self.world.routes.add(
                         path, Answer(200, headers=headers, body=body), host=host),
                     lambda host, path, name: self.serve_torrent(path, name))
        self.serve_release("24.04.5")
        # (follow's flags, seeded, the latest line, added, removed)
        cases = [([], respin + [beta], "ubuntu: latest release is 25.10", newest, respin),
                 (["-relver", "24.04"], older + newest[:1] + [beta],
                  "ubuntu: latest release of line 24.04 is 24.04.5", respin, older)]
        for flags, seeded, latest, adds, removed in cases:
            with self.subTest(flags=flags):
                self.clear()
                self.seed(seeded)
                code, out, err = self.run_binary("follow", "-distro", "ubuntu", "-now", *flags)
                self.assertEqual((code, out), (0, b""), err)
                head = [latest.encode()] + [name.encode() + b" added" for name in adds]
                messages = log_messages(err)
                self.assertEqual(messages[:len(head)], head)
                self.assertEqual(sorted(messages[len(head):]),
                                 sorted(n.encode() + b" removed" for n in removed))
                self.assertEqual(Counter(self.held()),
                                 Counter(seeded) - Counter(removed) + Counter(adds))


if __name__ == "__main__":
    unittest.main()
