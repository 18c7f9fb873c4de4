"""ubuntu through the built binary, against a real daemon: add of a release
takes every link on its folder's page whose target is an image's torrent,
never a pre-release's, a zsync file or another host's; latest is the newest
numbered folder of the root; remove of a series takes its point releases and
leaves the flavours' torrents and files that carry no release.

The pages are served through our intercepting proxy in the shapes of
ubuntu_pages.py; the daemon fetches each torrent file through it too."""

import hashlib
import os
import unittest
from collections import Counter

from e2e.harness import WorldCase, log_messages, run
from e2e.ubuntu_pages import (HOST, ROOT_FOLDERS, release_files, release_page, root_page,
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

    def serve_release(self, version, title):
        """The release folder's page, with every torrent file it links served
        (so taking a wrong one would show as one more add); returns the
        torrents' paths that add takes."""
        folder = "/%s/" % version
        self.page(folder, release_page(title, release_files(version) + NOT_TAKEN))
        for name, _, _ in release_files(version) + NOT_TAKEN[:2]:
            if name.endswith(".torrent"):
                self.serve_torrent(folder + name, name[:-len(".torrent")])
        return [folder + name for name in torrent_files(version)]

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def test_add_takes_the_images_torrents_by_their_targets(self):
        taken = self.serve_release("24.04.1", "24.04.1 LTS (Noble Numbat)")
        names = [path.rsplit("/", 1)[1][:-len(".torrent")] for path in taken]
        self.assertEqual(names, ["ubuntu-24.04.1-desktop-amd64.iso",
                                 "ubuntu-24.04.1-live-server-amd64.iso"])
        self.assertLog(self.run_binary("add", "-distro", "ubuntu", "-relver", "24.04.1"), 0,
                       [name.encode() + b" added" for name in names])
        self.assertEqual(self.held(), names)
        self.assertEqual(self.world.fetched(self.mark),
                         [(HOST, "/24.04.1/")] + [(HOST, path) for path in taken])

    def test_latest_is_the_newest_numbered_folder(self):
        self.page("/", root_page(ROOT_FOLDERS))
        taken = self.serve_release("24.10", "24.10 (Oracular Oriole)")
        names = [path.rsplit("/", 1)[1][:-len(".torrent")] for path in taken]
        self.assertLog(self.run_binary("add", "-distro", "ubuntu", "-relver", "latest"), 0,
                       [b"ubuntu: latest release is 24.10"]
                       + [name.encode() + b" added" for name in names])
        self.assertEqual(self.held(), names)
        self.assertEqual(self.world.fetched(self.mark),
                         [(HOST, "/"), (HOST, "/24.10/")] + [(HOST, path) for path in taken])

    def test_a_folder_without_an_image_torrent_adds_nothing(self):
        self.page("/24.04.1/", release_page("24.04.1 LTS (Noble Numbat)", NOT_TAKEN))
        code, out, err = self.run_binary("add", "-distro", "ubuntu", "-relver", "24.04.1")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err), [
            b"no torrent found for release 24.04.1 at https://releases.ubuntu.com/24.04.1/"])
        self.assertEqual(self.held(), [])

    def test_remove_of_a_series_takes_its_point_releases(self):
        seeded = ["ubuntu-24.04-desktop-amd64.iso", "ubuntu-24.04.1-desktop-amd64.iso",
                  "ubuntu-24.04.1-live-server-amd64.iso", "ubuntu-24.10-desktop-amd64.iso",
                  "kubuntu-24.04.1-desktop-amd64.iso", "ubuntu-notes.txt"]
        for i, name in enumerate(seeded):
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"%d:%s" % (i, name.encode())).hexdigest(), name))
        removed = seeded[:3]
        code, out, err = self.run_binary("remove", "-distro", "ubuntu", "-relver", "24.04")
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(sorted(log_messages(err)),
                         sorted(n.encode() + b" removed" for n in removed))
        self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(removed))


if __name__ == "__main__":
    unittest.main()
