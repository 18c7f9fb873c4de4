"""linuxmint and lmde through the built binary, against a real daemon: both
lines read the one torrents folder of https://linuxmint.com/torrents/; add
of a release takes the torrents that folder lists for exactly that release
of the line (22 is not 22.1, linuxmint not lmde), never a beta's nor a file
that is no torrent; latest is the line's newest release named there; follow
of both lines reads the folder once; remove of a line leaves the other
line's torrents, and a release names its point releases.

The folder is served through our intercepting proxy in the shape of
mint_pages.py; the daemon fetches each torrent file through it too."""

import unittest
from collections import Counter

from e2e.harness import run
from e2e.mint_pages import (FILES, HOST, PATH, listing, lmde_torrents, mint_torrents,
                            serve_newest_linuxmint, serve_newest_lmde, torrent_name)
from e2e.test_follow import FollowCase, lines

FOLDER = "https://%s%s" % (HOST, PATH)
MIRROR = "torrents.linuxmint.com"  # another host, whose name holds the page's


def added(files):
    return lines(*(torrent_name(file) + " added" for file in files))


class LinuxMintTest(FollowCase):
    def setUp(self):
        super().setUp()
        # Every torrent the folder lists is served, the beta's and the
        # other releases' too, so taking a wrong one would show as an add.
        serve_newest_linuxmint(self.page, self.serve_torrent)
        self.mark = self.world.mark()

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def seed(self, names):
        for name in names:
            self.seed_magnet(name)

    def assertFetched(self, files):
        """The folder once, then the daemon's fetch of each file, in order."""
        self.assertEqual(self.world.fetched(self.mark),
                         [(HOST, PATH)] + [(HOST, PATH + file) for file in files])

    def test_add_takes_the_releases_torrents_of_its_own_line_only(self):
        # (word, release, the files add takes, in page order)
        cases = [("linuxmint", "22", mint_torrents("22")),
                 ("linuxmint", "22.1", mint_torrents("22.1")),
                 ("lmde", "6", lmde_torrents("6")),
                 ("lmde", "5", lmde_torrents("5"))]
        self.assertEqual(mint_torrents("22"), [
            "linuxmint-22-cinnamon-64bit.iso.torrent", "linuxmint-22-mate-64bit.iso.torrent",
            "linuxmint-22-xfce-64bit.iso.torrent"])
        self.assertEqual(lmde_torrents("6"), ["lmde-6-cinnamon-32bit.iso.torrent",
                                              "lmde-6-cinnamon-64bit.iso.torrent"])
        for word, release, files in cases:
            with self.subTest(distro=word, release=release):
                self.setUp()
                self.assertRun(self.run_binary("add", "-distro", word, "-relver", release), 0,
                               added(files))
                self.assertEqual(self.held(), sorted(map(torrent_name, files)))
                self.assertFetched(files)

    def test_latest_is_the_lines_newest_release_and_never_the_beta(self):
        # The folder lists linuxmint-22.2-…-beta: no release, so not the newest.
        cases = [("linuxmint", "22.1", mint_torrents("22.1")),
                 ("lmde", "6", lmde_torrents("6"))]
        for word, release, files in cases:
            with self.subTest(distro=word):
                self.setUp()
                self.assertRun(self.run_binary("add", "-distro", word, "-relver", "latest"), 0,
                               lines("%s: latest release is %s" % (word, release))
                               + added(files))
                self.assertEqual(self.held(), sorted(map(torrent_name, files)))
                self.assertFetched(files)

    def test_a_release_without_a_torrent_in_the_folder_adds_nothing(self):
        # A beta's torrent, a release the folder does not list, a release of
        # the other line, and a release that only a checksum file names.
        cases = [("linuxmint", "22.2"), ("linuxmint", "21.3"), ("linuxmint", "6"),
                 ("lmde", "22"), ("lmde", "7")]
        for word, release in cases:
            with self.subTest(distro=word, release=release):
                self.setUp()
                self.assertRun(self.run_binary("add", "-distro", word, "-relver", release), 1,
                               lines("no torrent found for release %s at %s" % (release, FOLDER)))
                self.assertEqual(self.held(), [])
                self.assertFetched([])

    def test_a_page_of_another_shape_adds_nothing(self):
        """A web page whose links lead to another host's torrents (served
        there, so taking one would show), or a folder of checksums only:
        a clear error, nothing added. A checksum file named after a torrent
        of 22.1 is no torrent, so it names no release."""
        mirrored = ["linuxmint-22.1-%s-64bit.iso.torrent" % e for e in ("cinnamon", "xfce")]
        for file in mirrored:
            self.serve_torrent(MIRROR, "/" + file, torrent_name(file))
        web_page = ("<!DOCTYPE html>\n<html><head><title>Torrents - Linux Mint</title></head>"
                    "<body><h1>Torrents</h1><ul>\n%s</ul></body></html>\n" % "".join(
                        '<li><a href="https://%s/%s">%s</a></li>\n' % (MIRROR, file, file)
                        for file in mirrored)).encode()
        checksums = listing(PATH, [], [entry for entry in FILES
                                       if not entry[0].endswith(".torrent")])
        none_of_22_1 = "no torrent found for release 22.1 at %s" % FOLDER
        cases = [("web page", web_page, "22.1", [none_of_22_1]),
                 ("web page", web_page, "latest",
                  ['Get "%s": no release found in the release index' % FOLDER]),
                 ("checksums", checksums, "22.1", [none_of_22_1]),
                 ("checksums", checksums, "latest",
                  ['Get "%s": no release found in the release index' % FOLDER])]
        for label, body, release, said in cases:
            with self.subTest(label, release=release):
                self.setUp()
                self.page(HOST, PATH, body)
                self.assertRun(self.run_binary("add", "-distro", "linuxmint", "-relver", release),
                               1, lines(*said))
                self.assertEqual(self.held(), [])
                self.assertFetched([])

    def test_remove_of_a_line_leaves_the_other_line(self):
        mint_22 = ["linuxmint-22-cinnamon-64bit.iso", "LinuxMint-22-xfce-64bit.iso"]
        mint_22_1 = ["linuxmint-22.1-cinnamon-64bit.iso", "linuxmint-22.1-mate-64bit.iso"]
        mint_other = ["linuxmint-21.3-cinnamon-64bit.iso", "linuxmint-220-notes"]
        lmde_5 = ["lmde-5-cinnamon-64bit.iso"]
        lmde_6 = ["lmde-6-cinnamon-32bit.iso", "lmde-6-cinnamon-64bit.iso"]
        # Not a line's: the opening not followed by "-", "_" or the end, or
        # not at the start; another distribution's names holding 22 or 6.
        strangers = ["linuxmintfan-22-wallpapers", "my-linuxmint-22-backup", "lmdeX-6-notes",
                     "ubuntu-22.04.5-desktop-amd64.iso", "kubuntu-24.04.1-desktop-amd64.iso"]
        seeded = mint_22 + mint_22_1 + mint_other + lmde_5 + lmde_6 + strangers
        cases = [
            # A release names its point releases: 22 takes 22.1 too.
            (["-distro", "linuxmint", "-relver", "22"], mint_22 + mint_22_1),
            (["-distro", "linuxmint", "-relver", "22.1"], mint_22_1),
            (["-distro", "lmde", "-relver", "6"], lmde_6),
            (["-distro", "lmde", "-relver", "22"], []),
            (["-distro", "linuxmint"], mint_22 + mint_22_1 + mint_other),
            (["-distro", "lmde"], lmde_5 + lmde_6),
        ]
        for args, removed in cases:
            with self.subTest(args=args):
                self.clear()
                self.seed(seeded)
                self.assertRun(self.run_binary("remove", *args), 0, [],
                               lines(*(name + " removed" for name in removed)))
                self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(removed))

    def test_follow_of_both_lines_reads_the_folder_once(self):
        """Each line adds its newest release and, with -now, retires its own
        older one; a dry run first says so and changes nothing."""
        older = ["linuxmint-22-cinnamon-64bit.iso", "linuxmint-22-xfce-64bit.iso",
                 "lmde-5-cinnamon-64bit.iso"]
        others = ["linuxmintfan-21-wallpapers", "ubuntu-24.04.1-desktop-amd64.iso"]
        self.seed(older + others)
        before = sorted((t["hashString"], t["name"]) for t in self.daemon.torrents())
        mint, lmde = mint_torrents("22.1"), lmde_torrents("6")

        self.assertRun(self.run_binary("follow", "-distro", "linuxmint,lmde", "-n", "-now"), 0,
                       lines("linuxmint: latest release is 22.1",
                             *("would add " + FOLDER + file for file in mint),
                             "lmde: latest release is 6",
                             *("would add " + FOLDER + file for file in lmde)),
                       # Nothing of 22.1 or 6 is held: the removals wait on the adds.
                       lines(*("would remove %s once %s is added"
                               % (name, "6" if name.startswith("lmde") else "22.1")
                               for name in older)))
        self.assertEqual(sorted((t["hashString"], t["name"])
                                for t in self.daemon.torrents()), before)
        self.assertFetched([])

        self.mark = self.world.mark()
        self.assertRun(self.run_binary("follow", "-distro", "linuxmint,lmde", "-now"), 0,
                       lines("linuxmint: latest release is 22.1") + added(mint)
                       + lines("lmde: latest release is 6") + added(lmde),
                       lines(*(name + " removed" for name in older)))
        self.assertEqual(self.held(), sorted(others + [torrent_name(f) for f in mint + lmde]))
        self.assertFetched(mint + lmde)


class ServeNewestTest(unittest.TestCase):
    def test_both_lines_serve_one_page_holding_both_lines_torrents(self):
        pages, torrents = [], {}

        def page(host, path, body, headers):
            pages.append((host, path, body, headers))

        def served(host, path, name):
            torrents[(host, path)] = name
            return name

        newest_mint = serve_newest_linuxmint(page, served)
        newest_lmde = serve_newest_lmde(page, served)
        self.assertEqual(newest_mint, ("22.1", [
            "linuxmint-22.1-cinnamon-64bit.iso", "linuxmint-22.1-mate-64bit.iso",
            "linuxmint-22.1-xfce-64bit.iso"], ["linuxmint-22-cinnamon-64bit.iso"]))
        self.assertEqual(newest_lmde, ("6", [
            "lmde-6-cinnamon-32bit.iso", "lmde-6-cinnamon-64bit.iso"],
            ["lmde-5-cinnamon-32bit.iso"]))
        self.assertEqual(len(pages), 2)
        self.assertEqual(pages[0], pages[1])
        self.assertEqual(pages[0][:2], (HOST, PATH))
        listed = {(HOST, PATH + file) for file, _, _ in FILES if file.endswith(".torrent")}
        self.assertEqual(set(torrents), listed)
        for host, path in listed:
            self.assertIn(b'<a href="%s">' % path[len(PATH):].encode(), pages[0][2])


if __name__ == "__main__":
    unittest.main()
