"""opensuse (Leap) through the built binary, against a real daemon: add of a
release reads its image folder ("iso/" before 16.0, "offline/" from it) and
hands the daemon each image's address with ".torrent" after it, the torrent
the server makes on request, never a build copy's or an alias's (one torrent
per image), a checksum's, a signature's, a metalink's, a mirror list's, a
Beta's or another host's; latest is the release whose images
openSUSE-current/ lists ("offline/", or "iso/" where there is none), and a
line's newest is the newest folder of the index below it whose image folder
lists a released image, so a release in development is never taken; remove
knows both openings, "openSUSE-Leap-" and "Leap-", each with a number after
it, and the builds' names the torrents carry.

The pages are served through our intercepting proxy in the shapes of
opensuse_pages.py; the daemon fetches each torrent through it too. Every
file a folder lists has its torrent served, so taking a wrong one would
show as one more add."""

import hashlib
import os
import unittest
from collections import Counter

from e2e.harness import WorldCase, fatal_messages, log_messages, run
from e2e.opensuse_pages import (BESIDE_IMAGES, CURRENT, HOST, INDEX, PRE_RELEASE, beta_images,
                                copies, current_folder, current_page, folder_files,
                                folder_page, image_folder, images, index_page, listing_page,
                                serve_newest, torrent_name, torrent_path, with_siblings)
from support import torrent
from support.http_fixture import Answer

HTML = [("Content-Type", "text/html;charset=UTF-8")]
MIRROR = "mirrorcache-eu.opensuse.org"
ORIGIN = "https://" + HOST


def mirrored(release, name):
    """The address of an image on a mirror, which a folder may link."""
    return "https://%s%s%s" % (MIRROR, image_folder(release), name)


def added(names):
    """The log of adding the torrents of images `names`, named after their
    builds."""
    return [torrent_name(name).encode() + b" added" for name in names]


def held_of(names):
    """What the daemon holds once the images `names` are added."""
    return sorted(torrent_name(name) for name in names)


def removed(names):
    return [name.encode() + b" removed" for name in names]


class OpensuseTest(WorldCase):


    def page(self, path, body, host=HOST):
        self.world.routes.add(path, Answer(200, headers=HTML, body=body), host=host)

    def absent(self, release, folder=image_folder):
        """The image folder of `release` (or its `folder`) is not there (an
        earlier case may have served it)."""
        self.world.routes.add(folder(release), Answer(404, body=b"Not Found\n"), host=HOST)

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
        served where the server would make it (an image's named after its
        build)."""
        folder = image_folder(release)
        self.page(folder, listing_page(folder, listed))
        for entry in listed:
            host, path = ((MIRROR, entry.split(MIRROR, 1)[1]) if "://" in entry
                          else (HOST, folder + entry))
            name = entry.rsplit("/", 1)[-1]
            self.serve_torrent(host, path + ".torrent",
                               torrent_name(name) if name in images(release) else name)

    def serve_release(self, release, more=()):
        """The folder of a release's images, each with its build copies and
        alias and their siblings, and `more`; returns the images add takes."""
        self.serve_folder(release, folder_files(release) + list(more))
        return images(release)

    def serve_current(self, release=CURRENT):
        """openSUSE-current/ while `release` is current: its "offline/"
        (16.x) or, before 16.0, only its "iso/"."""
        self.page(current_folder(release), current_page(release))
        if current_folder(release) != current_folder(CURRENT):
            self.absent(CURRENT, current_folder)

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def torrents_fetched(self, release, names):
        return [(HOST, torrent_path(release, name)) for name in names]

    def test_add_takes_each_image_of_the_release_folder(self):
        """The folder before 16.0 and from it; beside the images it lists
        their build copies and aliases, a Beta image and a mirror's image
        (each with its siblings), whose torrents are served too. Each image's
        torrent is named after its newest build."""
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
                self.assertEqual(self.held(), held_of(names))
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
                self.assertEqual(self.held(), held_of(names))

    def test_latest_is_the_release_of_the_current_folder(self):
        """openSUSE-current/ lists the current release's images: its
        "offline/" from 16.0, only its "iso/" before. The index and the
        folder of 16.1, in development with its images under their final
        names (torrents served), are never read; the image folder latest
        leads to is read once."""
        cases = [("16.0", [(HOST, current_folder("16.0"))]),
                 ("15.6", [(HOST, current_folder("16.0")), (HOST, current_folder("15.6"))])]
        for release, read in cases:
            with self.subTest(release=release):
                self.clear()
                self.page(INDEX, index_page())
                self.serve_release(PRE_RELEASE)
                self.serve_current(release)
                names = self.serve_release(release)
                self.assertLog(self.run_binary("add", "-distro", "opensuse", "-relver", "latest"),
                               0, [b"opensuse: latest release is " + release.encode()]
                               + added(names))
                self.assertEqual(self.held(), held_of(names))
                self.assertEqual(self.world.fetched(self.mark), read + [
                    (HOST, image_folder(release))] + self.torrents_fetched(release, names))

    def test_a_lines_newest_is_older_than_the_current_release(self):
        """follow of a line: the current release when it is the line's;
        otherwise the newest folder of the index within the line and older
        than the current release whose image folder lists a released image,
        so neither 16.1 (in development, its final images listed) nor, while
        15.6 is current, 16.0 is taken."""
        no_line = [b'opensuse: Get "https://download.opensuse.org/distribution/leap/": '
                   b"no release of line 16 found in the release index",
                   b"failed to follow opensuse"]
        offline, iso = current_folder("16.0"), current_folder("15.6")
        # (current, line, the line's newest or None, the pages read)
        cases = [("16.0", "16", "16.0", [offline, image_folder("16.0")]),
                 ("16.0", "15", "15.6", [offline, INDEX, image_folder("15.6")]),
                 ("16.0", "42", "42.3", [offline, INDEX, image_folder("42.3")]),
                 ("15.6", "16", None, [offline, iso, INDEX])]
        folders = ["15.5/", "15.6/", "16.0/", "16.1/", "42.2/", "42.3/"]
        for current, line, newest, read in cases:
            with self.subTest(current=current, line=line):
                self.clear()
                self.page(INDEX, index_page(folders))
                self.serve_current(current)
                for release in ("15.6", "16.0", PRE_RELEASE, "42.3"):
                    self.serve_release(release)
                code, out, err = self.run_binary("follow", "-distro", "opensuse", "-relver", line,
                                                 "-n")
                self.assertEqual((code, out), (0 if newest else 1, b""), err)
                self.assertEqual(log_messages(err), no_line if newest is None else [
                    b"opensuse: latest release of line %s is %s" % (line.encode(),
                                                                     newest.encode())] + [
                    b"would add %s%s" % (ORIGIN.encode(), torrent_path(newest, n).encode())
                    for n in images(newest)])
                self.assertEqual(self.world.fetched(self.mark), [(HOST, path) for path in read])
                self.assertEqual(self.held(), [])

    def test_a_line_tries_its_newest_six_folders(self):
        """Seven releases of line 15 whose folders are not there but the
        oldest: the six newest are read, newest first, and the oldest never."""
        folders = ["15.%d/" % minor for minor in range(7)]
        self.page(INDEX, index_page(folders))
        self.serve_current()
        for minor in range(1, 7):
            self.absent("15.%d" % minor)
        self.serve_release("15.0")
        code, out, err = self.run_binary("follow", "-distro", "opensuse", "-relver", "15", "-n")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err), [
            b'opensuse: Get "https://download.opensuse.org/distribution/leap/": '
            b"no release of line 15 found in the release index", b"failed to follow opensuse"])
        self.assertEqual(self.world.fetched(self.mark), [(HOST, current_folder()), (HOST, INDEX)] + [
            (HOST, image_folder("15.%d" % minor)) for minor in range(6, 0, -1)])
        self.assertEqual(self.held(), [])

    def test_a_folder_the_reader_cannot_use_adds_nothing(self):
        """A folder without a released image, and one that is not there: a
        clear error, and nothing reaches the daemon."""
        no_torrent = "no torrent found for release %s at %s%s"
        cases = [
            ("only checksums and signatures", "15.6",
             [n for n in folder_files("15.6") if not n.endswith(".iso")],
             [(no_torrent % ("15.6", ORIGIN, image_folder("15.6"))).encode()]),
            ("only build copies and aliases", "16.0", with_siblings(copies("16.0")),
             [(no_torrent % ("16.0", ORIGIN, image_folder("16.0"))).encode()]),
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

    def test_latest_ends_where_the_current_folder_names_no_release(self):
        """openSUSE-current/ without "offline/" nor "iso/", failing otherwise
        than by its absence, or listing no image of a Leap release: the run
        ends there, and neither the index nor a release's folder is read."""
        offline, iso = current_folder("16.0"), current_folder("15.6")
        not_found = Answer(404, body=b"Not Found\n")
        micro = listing_page(offline, with_siblings(
            ["Leap-Micro-6.1-Default-SelfInstall-x86_64.install.iso"]))
        cases = [("neither folder", {offline: not_found, iso: not_found}, [offline, iso],
                  fatal_messages, [b"Error: 404 404 Not Found"]),
                 ("a server error", {offline: Answer(500, body=b"oops\n")}, [offline],
                  fatal_messages, [b"Error: 500 500 Internal Server Error"]),
                 ("no image of Leap", {offline: Answer(200, headers=HTML, body=micro)}, [offline],
                  log_messages, [b'Get "https://download.opensuse.org/distribution/'
                                 b'openSUSE-current/offline/": no image of a release found in '
                                 b"the current release's folder"])]
        for label, answers, read, read_log, messages in cases:
            with self.subTest(label):
                self.clear()
                self.page(INDEX, index_page())
                for path, answer in answers.items():
                    self.world.routes.add(path, answer, host=HOST)
                self.serve_release("16.0")
                code, out, err = self.run_binary("add", "-distro", "opensuse", "-relver", "latest")
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(read_log(err), messages)
                self.assertEqual(self.world.fetched(self.mark), [(HOST, path) for path in read])
                self.assertEqual(self.held(), [])

    def seed(self, names):
        for i, name in enumerate(names):
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"%d:%s" % (i, name.encode())).hexdigest(), name))

    def test_remove_knows_both_openings(self):
        """The images' names and their builds' (which the torrents carry)."""
        leap15 = ["openSUSE-Leap-15.5-DVD-x86_64-Media.iso",
                  "openSUSE-Leap-15.6-DVD-x86_64-Media.iso",
                  "openSUSE-Leap-15.6-NET-aarch64-Media.iso",
                  "openSUSE-Leap-15.6-DVD-x86_64-Build710.3-Media.iso"]
        leap16 = ["Leap-16.0-offline-installer-x86_64.install.iso",
                  "Leap-16.0-online-installer-aarch64.install.iso",
                  "Leap-16.0-offline-installer-x86_64-Build178.27.install.iso"]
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
        reads it: 16.0 is added, each image once under its newest build's
        name, and the older Leap's torrents go at once with -now, the Leap
        Micro one stays."""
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
        head = [b"opensuse: latest release is 16.0"] + [n.encode() + b" added" for n in names]
        messages = log_messages(err)
        self.assertEqual(messages[:len(head)], head)
        self.assertEqual(sorted(messages[len(head):]), sorted(removed(retired)))
        self.assertEqual(release, "16.0")
        self.assertEqual(self.held(), sorted(names + [micro]))
        self.assertEqual(self.world.fetched(self.mark), [
            (HOST, current_folder()), (HOST, image_folder("16.0"))]
            + self.torrents_fetched("16.0", images("16.0")))


if __name__ == "__main__":
    unittest.main()
