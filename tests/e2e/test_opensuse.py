"""opensuse (Leap) through the built binary, against a real daemon: add of a
release reads its image folder ("iso/" before 16.0, "offline/" from it) and
hands the daemon each image's address with ".torrent" after it, the torrent
the server makes on request, never a checksum's, a signature's, a
metalink's, a mirror list's, a Beta's or another host's; latest is the
newest folder of the index whose image folder lists a released image;
remove knows both openings, "openSUSE-Leap-" and "Leap-", each with a
number after it.

The pages are served through our intercepting proxy in the shapes of
opensuse_pages.py; the daemon fetches each torrent through it too. Every
file a folder lists has its torrent served, so taking a wrong one would
show as one more add."""

import hashlib
import os
import unittest
from collections import Counter

from e2e.harness import WorldCase, fatal_messages, log_messages, run
from e2e.opensuse_pages import (BESIDE_IMAGES, HOST, INDEX, beta_images, folder_page,
                                image_folder, images, index_page, listing_page, serve_newest,
                                torrent_path, with_siblings)
from support import torrent
from support.http_fixture import Answer

HTML = [("Content-Type", "text/html;charset=UTF-8")]
MIRROR = "mirrorcache-eu.opensuse.org"
ORIGIN = "https://" + HOST


def mirrored(release, name):
    """The address of an image on a mirror, which a folder may link."""
    return "https://%s%s%s" % (MIRROR, image_folder(release), name)


def added(names):
    return [name.encode() + b" added" for name in names]


def removed(names):
    return [name.encode() + b" removed" for name in names]


class OpensuseTest(WorldCase):


    def page(self, path, body, host=HOST):
        self.world.routes.add(path, Answer(200, headers=HTML, body=body), host=host)

    def absent(self, release):
        """The image folder of `release` is not there (an earlier case may
        have served it)."""
        self.world.routes.add(image_folder(release), Answer(404, body=b"Not Found\n"),
                              host=HOST)

    def serve_torrent(self, host, path, name):
        """A torrent `name` at https://host/path, its data told apart by its
        address (the daemon would hold two of one name); returns the path."""
        key = hashlib.sha1((host + path).encode()).hexdigest()
        out = os.path.join(self.files, key + ".torrent")
        # The data is nowhere on disk: the torrents stay incomplete.
        torrent.make_torrent(out, name, (key + name).encode() * 500)
        self.world.routes.add_file(path, out, host=host, headers=[
            ("Content-Type", "application/x-bittorrent")])
        return path

    def serve_folder(self, release, listed):
        """A release's image folder listing `listed` (entries of the folder
        or a mirror's addresses), with the torrent of every listed file
        served where the server would make it."""
        folder = image_folder(release)
        self.page(folder, listing_page(folder, listed))
        for entry in listed:
            host, path = ((MIRROR, entry.split(MIRROR, 1)[1]) if "://" in entry
                          else (HOST, folder + entry))
            self.serve_torrent(host, path + ".torrent", entry.rsplit("/", 1)[-1])

    def serve_release(self, release, more=()):
        """The folder of a release's images, each with its siblings, and
        `more`; returns the images add takes."""
        self.serve_folder(release, with_siblings(images(release)) + list(more))
        return images(release)

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def torrents_fetched(self, release, names):
        return [(HOST, torrent_path(release, name)) for name in names]

    def test_add_takes_each_image_of_the_release_folder(self):
        """The folder before 16.0 and from it; beside the images it lists a
        Beta image and a mirror's image (each with its siblings), whose
        torrents are served too."""
        cases = [("15.6", "/distribution/leap/15.6/iso/", [
                     "openSUSE-Leap-15.6-DVD-aarch64-Media.iso",
                     "openSUSE-Leap-15.6-DVD-ppc64le-Media.iso",
                     "openSUSE-Leap-15.6-DVD-s390x-Media.iso",
                     "openSUSE-Leap-15.6-DVD-x86_64-Media.iso",
                     "openSUSE-Leap-15.6-NET-aarch64-Media.iso",
                     "openSUSE-Leap-15.6-NET-ppc64le-Media.iso",
                     "openSUSE-Leap-15.6-NET-s390x-Media.iso",
                     "openSUSE-Leap-15.6-NET-x86_64-Media.iso"]),
                 # Leap's first releases, numbered 42.x, before 15.0.
                 ("42.3", "/distribution/leap/42.3/iso/", [
                     "openSUSE-Leap-42.3-DVD-x86_64.iso",
                     "openSUSE-Leap-42.3-NET-x86_64.iso"]),
                 ("16.0", "/distribution/leap/16.0/offline/", [
                     "Leap-16.0-offline-installer-aarch64.install.iso",
                     "Leap-16.0-offline-installer-x86_64.install.iso",
                     "Leap-16.0-online-installer-aarch64.install.iso",
                     "Leap-16.0-online-installer-x86_64.install.iso"])]
        for release, folder, names in cases:
            with self.subTest(release=release):
                self.clear()
                not_taken = with_siblings(beta_images(release)) + [
                    mirrored(release, name + suffix)
                    for name in images(release)[:1] for suffix in [""] + BESIDE_IMAGES]
                self.assertEqual(self.serve_release(release, not_taken), names)
                self.assertEqual(image_folder(release), folder)
                self.assertLog(self.run_binary("add", "-distro", "opensuse", "-relver", release),
                               0, added(names))
                self.assertEqual(self.held(), names)
                self.assertEqual(self.world.fetched(self.mark), [(HOST, folder)] + [
                    (HOST, folder + name + ".torrent") for name in names])

    def test_add_leaves_another_releases_image_on_the_folder(self):
        """A folder that also lists an image of another release (a leftover
        of the release before, or the next one's image put in early) gives
        only the release's own images."""
        cases = [("15.6", ["openSUSE-Leap-15.5-DVD-x86_64-Media.iso"]),
                 ("16.0", ["Leap-16.1-offline-installer-x86_64.install.iso",
                           "openSUSE-Leap-15.6-DVD-x86_64-Media.iso"])]
        for release, others in cases:
            with self.subTest(release=release):
                self.clear()
                names = self.serve_release(release, with_siblings(others))
                result = self.run_binary("add", "-distro", "opensuse", "-relver", release)
                self.assertLog(result, 0, added(names))
                self.assertEqual(self.held(), names)

    def test_latest_is_the_newest_folder_that_lists_a_released_image(self):
        """The index lists 15.5, 15.6, 16.0 and 16.1, which is not out: its
        image folder lists only a Beta image or is not there yet. Each page
        is fetched once: the one latest chose is not fetched again by add."""
        beta = with_siblings(beta_images("16.1"))
        cases = [
            ("16.1 lists a Beta image", ["15.5/", "15.6/", "16.0/", "16.1/"], beta, "16.0",
             ["16.1", "16.0"]),
            ("16.1 has no image folder", ["15.5/", "15.6/", "16.0/", "16.1/"], None, "16.0",
             ["16.1", "16.0"]),
            ("before 16.0", ["15.4/", "15.5/", "15.6/"], None, "15.6", ["15.6"]),
            # Leap's first releases, numbered 42.x, came before 15.0.
            ("42.x listed", ["15.6/", "16.0/", "42.1/", "42.2/", "42.3/"], None, "16.0",
             ["16.0"]),
            ("42.x and 15.x", ["15.0/", "15.1/", "42.3/"], None, "15.1", ["15.1"]),
        ]
        for label, folders, pre_release, release, read in cases:
            with self.subTest(label):
                self.clear()
                self.page(INDEX, index_page(folders))
                if pre_release is None:
                    self.absent("16.1")
                else:
                    self.serve_folder("16.1", pre_release)
                names = self.serve_release(release)
                self.assertLog(self.run_binary("add", "-distro", "opensuse", "-relver", "latest"),
                               0, [b"opensuse: latest release is " + release.encode()]
                               + added(names))
                self.assertEqual(self.held(), names)
                self.assertEqual(self.world.fetched(self.mark), [(HOST, INDEX)] + [
                    (HOST, image_folder(r)) for r in read] + self.torrents_fetched(
                        release, names))

    def test_latest_tries_the_newest_six_folders(self):
        """Seven releases whose folders are not there but the oldest: the six
        newest are read, newest first, and the oldest never."""
        folders = ["15.%d/" % minor for minor in range(7)]
        self.page(INDEX, index_page(folders))
        for minor in range(1, 7):
            self.absent("15.%d" % minor)
        self.serve_release("15.0")
        code, out, err = self.run_binary("add", "-distro", "opensuse", "-relver", "latest")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err), [
            b'Get "https://download.opensuse.org/distribution/leap/": '
            b"no release found in the release index"])
        self.assertEqual(self.world.fetched(self.mark), [(HOST, INDEX)] + [
            (HOST, image_folder("15.%d" % minor)) for minor in range(6, 0, -1)])
        self.assertEqual(self.held(), [])

    def test_a_folder_the_reader_cannot_use_adds_nothing(self):
        """A folder without a released image, and one that is not there: a
        clear error, and nothing reaches the daemon."""
        no_torrent = "no torrent found for release %s at %s%s"
        cases = [
            ("only checksums and signatures", "15.6",
             [n for n in with_siblings(images("15.6")) if not n.endswith(".iso")],
             [(no_torrent % ("15.6", ORIGIN, image_folder("15.6"))).encode()]),
            ("only Beta images", "16.0", with_siblings(beta_images("16.0")),
             [(no_torrent % ("16.0", ORIGIN, image_folder("16.0"))).encode()]),
            ("no image folder", "16.0", None, None),
        ]
        for label, release, listed, messages in cases:
            with self.subTest(label):
                self.clear()
                if listed is None:
                    self.absent(release)
                else:
                    self.serve_folder(release, listed)
                code, out, err = self.run_binary("add", "-distro", "opensuse", "-relver", release)
                self.assertEqual((code, out), (1, b""), err)
                if messages is None:  # the proxy's 404, with the page errors' empty line
                    self.assertEqual(fatal_messages(err), [b"Error: 404 404 Not Found"])
                else:
                    self.assertEqual(log_messages(err), messages)
                self.assertEqual(self.world.fetched(self.mark), [(HOST, image_folder(release))])
                self.assertEqual(self.held(), [])

    def test_latest_ends_on_an_index_without_a_released_folder(self):
        """An index whose only release is not out yet, and one whose newest
        folder fails otherwise than by its absence: the run ends there."""
        index_error = (b'Get "https://download.opensuse.org/distribution/leap/": '
                       b"no release found in the release index")
        cases = [("only a Beta", ["16.1/"], Answer(200, headers=HTML, body=folder_page(
                      "16.1", beta_images("16.1"))), log_messages, [index_error]),
                 ("a server error", ["16.0/", "16.1/"], Answer(500, body=b"oops\n"),
                  fatal_messages, [b"Error: 500 500 Internal Server Error"])]
        for label, folders, answer, read_log, messages in cases:
            with self.subTest(label):
                self.clear()
                self.page(INDEX, index_page(folders))
                self.world.routes.add(image_folder("16.1"), answer, host=HOST)
                self.serve_release("16.0")
                code, out, err = self.run_binary("add", "-distro", "opensuse", "-relver", "latest")
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(read_log(err), messages)
                self.assertEqual(self.world.fetched(self.mark),
                                 [(HOST, INDEX), (HOST, image_folder("16.1"))])
                self.assertEqual(self.held(), [])

    def seed(self, names):
        for i, name in enumerate(names):
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"%d:%s" % (i, name.encode())).hexdigest(), name))

    def test_remove_knows_both_openings(self):
        leap15 = ["openSUSE-Leap-15.5-DVD-x86_64-Media.iso",
                  "openSUSE-Leap-15.6-DVD-x86_64-Media.iso",
                  "openSUSE-Leap-15.6-NET-aarch64-Media.iso"]
        leap16 = ["Leap-16.0-offline-installer-x86_64.install.iso",
                  "Leap-16.0-online-installer-aarch64.install.iso"]
        never = ["Leap-Micro-6.1-Default-SelfInstall-x86_64.install.iso",  # no release of Leap
                 "openSUSE-Leap-Micro-5.5-DVD-x86_64-Media.iso",
                 "openSUSE-Leap-Micro.x86_64-6.0-Default-SelfInstall.install.iso",
                 "openSUSE-Tumbleweed-DVD-x86_64-Current.iso",  # another openSUSE
                 "SLE-15-SP6-Full-x86_64-GM-Media1.iso",
                 "Leapfrog-15.6-x86_64.mkv",  # the opening, no "-" after it
                 "my-openSUSE-Leap-15.6-notes.txt"]  # the opening, not at the start
        seeded = leap15 + leap16 + never
        cases = [(["-relver", "15.6"], leap15[1:]),
                 (["-relver", "15"], leap15),  # a release names its point releases
                 (["-relver", "16.0"], leap16),
                 (["-relver", "6.1"], []),
                 ([], leap15 + leap16)]
        for relver, gone in cases:
            with self.subTest(relver=relver):
                self.clear()
                self.seed(seeded)
                code, out, err = self.run_binary("remove", "-distro", "opensuse", *relver)
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(sorted(log_messages(err)), sorted(removed(gone)))
                self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(gone))

    def test_follow_adds_the_newest_and_removes_the_older(self):
        """What serve_newest serves, as the follow of every distribution
        reads it: 16.0 is added, and the older Leap's torrents go at once
        with -now, the Leap Micro one stays."""
        release, names, older = serve_newest(
            lambda host, path, body, headers: self.world.routes.add(
                path, Answer(200, headers=headers, body=body), host=host),
            lambda host, path, name: (self.serve_torrent(host, path, name), name)[1])
        micro = "Leap-Micro-6.1-Default-SelfInstall-x86_64.install.iso"
        retired = older + ["openSUSE-Leap-15.5-NET-x86_64-Media.iso",
                           "openSUSE-Leap-42.3-DVD-x86_64.iso"]
        self.seed(retired + [micro])
        code, out, err = run(["follow", "-distro", "opensuse", "-now"], self.world.binary_env())
        self.assertEqual((code, out), (0, b""), err)
        head = [b"opensuse: latest release is 16.0"] + added(names)
        messages = log_messages(err)
        self.assertEqual(messages[:len(head)], head)
        self.assertEqual(sorted(messages[len(head):]), sorted(removed(retired)))
        self.assertEqual(release, "16.0")
        self.assertEqual(self.held(), sorted(names + [micro]))
        self.assertEqual(self.world.fetched(self.mark), [
            (HOST, INDEX), (HOST, image_folder("16.1")), (HOST, image_folder("16.0"))]
            + self.torrents_fetched("16.0", names))


if __name__ == "__main__":
    unittest.main()
