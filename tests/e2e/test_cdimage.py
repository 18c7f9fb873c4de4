"""The Ubuntu flavours through the built binary, against a real daemon: add of
a release takes every link of its release/ page whose target is an image's
torrent, never a pre-release's, a zsync file or another host's; latest is
the newest numbered folder of the flavour's index whose release/ page links
an image's torrent, a series not out yet (its release/ answering 404 or 410,
or listing only its beta) passed over; remove and follow keep to the
flavour's own names, not Ubuntu's nor another flavour's.

Every case runs for each flavour whose fixture (tests/distributions.json)
serves it on the image server and that `isoferry list` prints. The pages are
served through our
intercepting proxy in the shapes of cdimage_pages.py; the daemon fetches
each torrent file through it too."""

import hashlib
import os
import unittest
from collections import Counter

from e2e.cdimage_pages import (FLAVOURS, HOST, INDEX_FOLDERS, TITLES, image_names,
                               index_page, index_path, release_files, release_page,
                               release_path, serve_newest, torrent_files)
from e2e.fixtures import of_pages
from e2e.harness import WorldCase, fatal_messages, log_messages, run
from support import torrent
from support.http_fixture import Answer

HTML = [("Content-Type", "text/html;charset=UTF-8")]
UBUNTU = "releases.ubuntu.com"
# The index without the series not out yet: each case adds the newer folders it serves.
OUT_FOLDERS = [f for f in INDEX_FOLDERS if f != "25.04/"]


def not_taken(flavour, version):
    """[(file or link target, icon, description)] a release folder may list
    that is no torrent of the release: pre-releases' torrents as the server
    names them (any case, digits after the word), a snapshots' folder, and a
    link to another host's torrent."""
    torrent_of = "Desktop image for 64-bit PC (AMD64) computers (BitTorrent download)"
    return [("%s-%s-beta-desktop-amd64.iso.torrent" % (flavour, version), "list.png", torrent_of),
            ("%s-%s-desktop-amd64-SNAPSHOT1.iso.torrent" % (flavour, version), "list.png",
             torrent_of),
            ("%s-%s-Rc2-desktop-amd64.iso.torrent" % (flavour, version), "list.png", torrent_of),
            ("snapshot-1/", "folder.png", "Snapshot images"),
            ("https://%s/%s/ubuntu-%s-desktop-amd64.iso.torrent" % (UBUNTU, version, version),
             "list.png", "Ubuntu " + torrent_of)]


def flavours():
    """The words of the flavours served here that `isoferry list` prints."""
    return [word for word, _ in of_pages("cdimage")]


def flavour_names(flavour):
    """Torrent names a daemon may hold of `flavour`: [(release, [name])] of
    24.04, 24.04.1 (each image, and the first in another case) and 24.10."""
    kinds = [kind for kind, _ in FLAVOURS[flavour][1]]
    return [("24.04", ["%s-24.04-%s-amd64.iso" % (flavour, kinds[0])]),
            ("24.04.1", ["%s-24.04.1-%s-amd64.iso" % (flavour, kind) for kind in kinds]
             + ["%s-24.04.1-%s-amd64.iso" % (flavour.capitalize(), kinds[0])]),
            ("24.10", ["%s-24.10-%s-amd64.iso" % (flavour, kinds[0])])]


def added(names):
    return [name.encode() + b" added" for name in names]


class CdimageTest(WorldCase):


    # --- the served world ---------------------------------------------------
    # Routes outlive a test: each case serves, or answers, every path it reads.

    def page(self, host, path, body, headers=HTML):
        self.world.routes.add(path, Answer(200, headers=headers, body=body), host=host)

    def answer(self, path, status):
        self.world.routes.add(path, Answer(status, body=b"Not here\n"), host=HOST)

    def serve_torrent(self, host, path, name):
        out = os.path.join(self.files, hashlib.sha1((host + path).encode()).hexdigest())
        # The data is nowhere on disk: the torrents stay incomplete.
        torrent.make_torrent(out, name, name.encode() * 500)
        self.world.routes.add_file(path, out, host=host, headers=[
            ("Content-Type", "application/x-bittorrent")])
        return name

    def serve_release(self, flavour, folder, version, files=None, title=None):
        """The release/ page of `folder` listing `files` (by default the
        images of `version` and all that may lie beside them), titled as
        `version`'s page unless `title` is given, every torrent
        file it links served, so taking a wrong one would show as one more
        add; returns the (host, path) of the torrents add takes."""
        files = files if files is not None else (
            release_files(flavour, version) + not_taken(flavour, version))
        page = release_path(flavour, folder)
        self.page(HOST, page, release_page(flavour, folder, title or TITLES.get(version, version),
                                           files))
        for name, _, _ in files:
            if name.startswith("https://" + UBUNTU):
                self.serve_torrent(UBUNTU, name[len("https://" + UBUNTU):],
                                   name.rsplit("/", 1)[1][:-len(".torrent")])
            elif name.endswith(".torrent"):
                self.serve_torrent(HOST, page + name, name[:-len(".torrent")])
        return [(HOST, page + name) for name in torrent_files(flavour, version)
                if any(name == f for f, _, _ in files)]

    def serve_index(self, flavour, folders=INDEX_FOLDERS):
        self.page(HOST, index_path(flavour), index_page(flavour, folders))
        return (HOST, index_path(flavour))

    # --- running ------------------------------------------------------------

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def seed(self, names):
        for name in names:
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"cdimage " + name.encode()).hexdigest(), name))

    # --- add ----------------------------------------------------------------

    def test_add_takes_the_image_torrents_by_their_targets(self):
        """A point release's folder, its series' folder and its codename's
        hold the same images: each add takes exactly those."""
        # (-relver, the version of the images its release/ holds)
        cases = [("24.04.1", "24.04.1"), ("24.04", "24.04.1"), ("noble", "24.04.1"),
                 ("24.10", "24.10")]
        for flavour in flavours():
            for relver, version in cases:
                with self.subTest(flavour=flavour, relver=relver):
                    self.clear()
                    taken = self.serve_release(flavour, relver, version)
                    names = image_names(flavour, version)
                    self.assertLog(self.run_binary("add", "-distro", flavour, "-relver", relver),
                                   0, added(names))
                    self.assertEqual(self.held(), sorted(names))
                    self.assertEqual(self.world.fetched(self.mark),
                                     [(HOST, release_path(flavour, relver))] + taken)

    def test_a_release_folder_without_image_torrents_adds_nothing(self):
        """A folder listing no release image (only what add must not take), or
        a release whose release/ is not there: the reader's error, nothing
        added, no torrent fetched."""
        cases = [
            ("nothing to take", lambda f: self.serve_release(f, "24.04.1", "24.04.1", (
                not_taken(f, "24.04.1") + release_files(f, "24.04.1")[-2:])), log_messages,
             [b"no torrent found for release 24.04.1 at https://cdimage.ubuntu.com/%s/"
              b"releases/24.04.1/release/"]),
            ("release/ not found", lambda f: self.answer(release_path(f, "24.04.1"), 404),
             fatal_messages, [b"Error: 404 404 Not Found"]),
        ]
        for flavour in flavours():
            for label, serve, messages, expected in cases:
                with self.subTest(flavour=flavour, case=label):
                    self.clear()
                    serve(flavour)
                    code, out, err = self.run_binary("add", "-distro", flavour,
                                                     "-relver", "24.04.1")
                    self.assertEqual((code, out), (1, b""), err)
                    self.assertEqual(messages(err), [m.replace(b"%s", flavour.encode())
                                                     for m in expected])
                    self.assertEqual(self.held(), [])
                    self.assertEqual(self.world.fetched(self.mark),
                                     [(HOST, release_path(flavour, "24.04.1"))])

    # --- latest -------------------------------------------------------------

    def test_latest_passes_over_series_not_out_yet(self):
        """The newest numbered folders whose release/ answers 404 or 410, or
        lists only a beta's images, are passed over in order, newest first;
        the codenames' folders are never read, no page is read twice, and the
        next folder's page gives the release and its torrents."""
        beta = [("25.04", "beta")]
        # (label, [(folder newer than 24.10, what its release/ answers: a
        # status, or a page of the beta's images)])
        cases = [("the newest is out", []),
                 ("404", [("25.04", 404)]),
                 ("410", [("25.04", 410)]),
                 ("only a beta's images", beta),
                 ("404, then a beta", [("25.10", 404)] + beta)]
        for flavour in flavours():
            for label, newer in cases:
                with self.subTest(flavour=flavour, case=label):
                    self.clear()
                    index = self.serve_index(flavour, OUT_FOLDERS + [
                        folder + "/" for folder, _ in newer])
                    for folder, answer in newer:
                        if answer == "beta":
                            self.serve_release(flavour, folder, folder,
                                               release_files(flavour, folder, "beta"),
                                               "%s Beta" % folder)
                        else:
                            self.answer(release_path(flavour, folder), answer)
                    taken = self.serve_release(flavour, "24.10", "24.10")
                    names = image_names(flavour, "24.10")
                    self.assertLog(
                        self.run_binary("add", "-distro", flavour, "-relver", "latest"), 0,
                        [b"%s: latest release is 24.10" % flavour.encode()] + added(names))
                    self.assertEqual(self.held(), sorted(names))
                    self.assertEqual(self.world.fetched(self.mark), [index] + [
                        (HOST, release_path(flavour, folder)) for folder, _ in newer] + [
                        (HOST, release_path(flavour, "24.10"))] + taken)

    def test_latest_that_finds_no_release_adds_nothing(self):
        """A page error other than not-found ends the run where it stands;
        an index of no numbered folder, or whose six newest folders have no
        release/ yet, names no release."""
        no_release = (b'Get "https://cdimage.ubuntu.com/%s/releases/": '
                      b"no release found in the release index")
        seven = ["%d.04/" % year for year in range(19, 26)]
        # (label, index entries, {folder: status of its release/}, the
        # folders read, how the error ends, the error)
        cases = [
            ("newest release page fails", INDEX_FOLDERS, {"25.04": 500, "24.10": 200},
             ["25.04"], fatal_messages, b"Error: 500 500 Internal Server Error"),
            ("codenames only", ["noble/", "oracular/", "plucky/"], {}, [], log_messages,
             no_release),
            # 19.04 has its images, but it is the seventh newest.
            ("six newest not out", seven, dict({f[:-1]: 404 for f in seven[1:]}, **{
                "19.04": 200}), [f[:-1] for f in reversed(seven[1:])], log_messages, no_release),
        ]
        for flavour in flavours():
            for label, entries, answers, read, messages, error in cases:
                with self.subTest(flavour=flavour, case=label):
                    self.clear()
                    index = self.serve_index(flavour, entries)
                    for folder, status in answers.items():
                        if status == 200:
                            self.serve_release(flavour, folder, folder)
                        else:
                            self.answer(release_path(flavour, folder), status)
                    code, out, err = self.run_binary("add", "-distro", flavour,
                                                     "-relver", "latest")
                    self.assertEqual((code, out), (1, b""), err)
                    self.assertEqual(messages(err), [error.replace(b"%s", flavour.encode())])
                    self.assertEqual(self.held(), [])
                    self.assertEqual(self.world.fetched(self.mark), [index] + [
                        (HOST, release_path(flavour, folder)) for folder in read])

    # --- remove and follow --------------------------------------------------

    def test_remove_keeps_to_the_flavours_own_names(self):
        """Each flavour's word and ubuntu- are openings of their own:
        removing one leaves the others' torrents, whatever release they
        carry."""
        ubuntu = ["ubuntu-24.04.1-desktop-amd64.iso", "ubuntu-24.10-desktop-amd64.iso"]
        seeded = list(ubuntu)
        # (-distro, -relver or None, what goes)
        cases = [("ubuntu", "24.04", ubuntu[:1]), ("ubuntu", None, ubuntu)]
        for flavour in flavours():
            releases = flavour_names(flavour)
            own = [name for _, names in releases for name in names]
            seeded += own + [
                # Not the flavour's: the word goes on, or is not at the start.
                "%sfan-24.04.1-wallpapers" % flavour, "my-%s-24.04.1-notes" % flavour]
            cases += [(flavour, "24.04", own[:-1]),
                      (flavour, "24.04.1", releases[1][1]),
                      (flavour, None, own)]
        for word, relver, removed in cases:
            with self.subTest(distro=word, relver=relver):
                self.clear()
                self.seed(seeded)
                code, out, err = self.run_binary(
                    "remove", "-distro", word, *(["-relver", relver] if relver else []))
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(sorted(log_messages(err)),
                                 sorted(n.encode() + b" removed" for n in removed))
                self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(removed))

    def test_follow_adds_the_newest_and_retires_the_older(self):
        """With the daemon holding an older release of each flavour and
        Ubuntu's of the same release, follow -now of one flavour or all adds
        the newest release's images and removes that flavour's older one
        only; a beta's image, which carries no release, stays. Each page is
        read once."""
        ubuntu = "ubuntu-24.04.1-desktop-amd64.iso"
        for words in [[flavour] for flavour in flavours()] + [flavours()]:
            with self.subTest(distro=words):
                self.clear()
                # The removals come after every add, in the daemon's order.
                head, removed, fetched, held = [], [], [], [ubuntu]
                for flavour in flavours():
                    release, adds, old = serve_newest(flavour, self.page, self.serve_torrent)
                    self.seed(old)
                    beta = "%s-24.04-beta-desktop-amd64.iso" % flavour
                    self.seed([beta])
                    held.append(beta)
                    if flavour not in words:
                        held += old
                        continue
                    head += [b"%s: latest release is %s" % (flavour.encode(), release.encode())]
                    head += added(adds)
                    removed += [n.encode() + b" removed" for n in old]
                    held += adds
                    fetched += [(HOST, index_path(flavour))] + [
                        (HOST, release_path(flavour, folder)) for folder in ("25.04", release)] + [
                        (HOST, release_path(flavour, release) + n + ".torrent") for n in adds]
                self.seed([ubuntu])
                mark = self.world.mark()
                code, out, err = self.run_binary("follow", "-distro", ",".join(words), "-now")
                self.assertEqual((code, out), (0, b""), err)
                messages = log_messages(err)
                self.assertEqual(messages[:len(head)], head)
                self.assertEqual(sorted(messages[len(head):]), sorted(removed))
                self.assertEqual(self.held(), sorted(held))
                self.assertEqual(self.world.fetched(mark), fetched)

    def test_follow_that_fails_keeps_the_older_release(self):
        """A server error on the newest folder's release/ ends the flavour's
        follow: nothing added, nothing removed."""
        for flavour in flavours():
            with self.subTest(flavour=flavour):
                self.clear()
                self.serve_index(flavour)
                self.answer(release_path(flavour, "25.04"), 500)
                self.serve_release(flavour, "24.10", "24.10")
                old = image_names(flavour, "24.04.1")
                self.seed(old)
                self.assertLog(self.run_binary("follow", "-distro", flavour, "-now"), 1, [
                    b"%s: Error: 500 500 Internal Server Error" % flavour.encode(),
                    b"failed to follow " + flavour.encode()])
                self.assertEqual(self.held(), sorted(old))


if __name__ == "__main__":
    unittest.main()
