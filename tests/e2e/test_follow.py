"""follow (and add -relver latest), through the built binary, against a real
transmission-daemon.

The release indexes, the pages add reads and the torrent files are served
through our intercepting proxy (the origins are the constants in
the catalog rows of src/distros/catalog.cpp); the daemon fetches the torrent files itself through the
same proxy, and has no data for them, so what a run adds stays incomplete.
What the daemon already holds is seeded directly: "complete" torrents with
their whole data in the download folder (percentDone 1), others as
tracker-less magnets or torrent files without data. The "kept" and "removed"
lines come in the daemon's listing order, which the binary does not define,
so they compare sorted.
"""

import hashlib
import json
import os
import shutil
import time
import unittest
from collections import Counter

from e2e.distributions import listed_rows
from e2e.test_add_archlinux import ARCHLINUX, LIST_PATH, release, release_list, torrent_path
from e2e.harness import BinaryCase, LoopbackWorld, log_messages, run
from e2e.test_add_fixed import VARIANTS
from e2e.test_add_scraped import ROCKY_ARCHS_FROM_10
from e2e.test_add_latest import DEBIAN, FEDORA, GITHUB_API, HTML, ROCKY, ROCKY_ARCHS, listing
from e2e import cdimage_pages, mint_pages, opensuse_pages, raspios_pages, ubuntu_pages
from support import torrent
from support.daemon import FETCH_NOT_FOUND_RESULT
from support.http_fixture import Answer
from support.tcp_relay import RpcConnectionCounter

# The other origins' hosts, as in the catalog rows of src/distros/catalog.cpp.
ALMALINUX = "repo.almalinux.org"
DEVUAN = "files.devuan.org"
KALI = "kali.download"
NETBSD = "cdn.netbsd.org"
PARROT = "deb.parrot.sh"
QUBES = "mirrors.edge.kernel.org"
DOWNLOADS = "github.com"  # where the NixOS feed's assets lie

ROCKY_INDEX = "/pub/rocky/"
ALMA_INDEX = "/almalinux/"
ALMA_ARCHS = ("aarch64", "ppc64le", "s390x", "x86_64")
NIXOS_FEED = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
TEXT = [("Content-Type", "text/plain")]

DATA_SIZE = 40000  # three pieces of 16 KiB
GONE_TIMEOUT = 10.0

# (word, release) -> [(path, name)] of the distributions whose addresses
# follow from the release, as test_add_fixed.py serves them.
FIXED = {(word, release): (host, entries) for word, release, host, entries in VARIANTS}


def made_up_hash(name):
    return hashlib.sha1(b"isoferry follow " + name.encode()).hexdigest()


def magnet_for(name):
    return torrent.magnet(made_up_hash(name), name)


def lines(*texts):
    return [text.encode() for text in texts]


class FollowCase(BinaryCase):
    """One loopback world and daemon for the class; an empty daemon and an
    empty download folder for each test."""

    WORLD = LoopbackWorld

    @classmethod
    def setUpClass(cls):
        cls.world = cls.WORLD().__enter__()
        cls.addClassCleanup(cls.world.__exit__)
        cls.daemon = cls.world.daemon
        cls.staging = os.path.join(cls.world.tmp, "staging")
        os.makedirs(cls.staging)
        cls.made = {}  # torrent name -> (metainfo path, data, info hash)

    def setUp(self):
        self.clear()

    def clear(self):
        self.daemon.remove_all()
        for entry in os.listdir(self.daemon.download_dir):
            path = os.path.join(self.daemon.download_dir, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        self.mark = self.world.mark()

    # --- torrents ----------------------------------------------------------

    def make(self, name):
        """(metainfo path, data, info hash) of a single-file torrent `name`,
        its data kept aside until a seed puts it in the download folder."""
        if name not in self.made:
            data = torrent.make_data_file(self.staging, name, DATA_SIZE)
            meta = os.path.join(self.staging, name + ".torrent")
            self.made[name] = (meta, data, torrent.make_torrent(meta, name, data))
        return self.made[name]

    def seed_complete(self, name):
        meta, data, _ = self.make(name)
        with open(os.path.join(self.daemon.download_dir, name), "wb") as f:
            f.write(data)
        self.daemon.add_torrent_file(meta)
        self.daemon.wait_complete(name)

    def seed_without_data(self, name):
        self.daemon.add_torrent_file(self.make(name)[0])

    def seed_magnet(self, name):
        self.daemon.add_magnet(magnet_for(name))

    def wait_for(self, key, value, timeout=GONE_TIMEOUT, **state):
        """The daemon's torrent whose `key` is `value`, once its fields
        have `state`."""
        deadline = time.monotonic() + timeout
        while True:
            listed = next(t for t in self.daemon.torrents() if t[key] == value)
            if all(listed[k] == v for k, v in state.items()):
                return listed
            if time.monotonic() > deadline:
                self.fail("%s never came to %r: %r" % (value, state, listed))
            time.sleep(0.05)

    def held(self):
        """The names of the daemon's torrents, sorted."""
        return sorted(t["name"] for t in self.daemon.torrents())

    def state(self):
        """What a run must leave alone: every torrent (hash, name, percent
        done) and every file of the download folder with its contents."""
        torrents = sorted((t["hashString"], t["name"], t["percentDone"])
                          for t in self.daemon.torrents())
        files = {}
        for entry in sorted(os.listdir(self.daemon.download_dir)):
            with open(os.path.join(self.daemon.download_dir, entry), "rb") as f:
                files[entry] = f.read()
        return torrents, files

    def assertDataKept(self, names):
        for name in names:
            with open(os.path.join(self.daemon.download_dir, name), "rb") as f:
                self.assertEqual(f.read(), self.make(name)[1], name)

    def assertDataGone(self, names):
        # The daemon may delete the data just after it has answered.
        deadline = time.monotonic() + GONE_TIMEOUT
        for name in names:
            path = os.path.join(self.daemon.download_dir, name)
            while os.path.exists(path):
                if time.monotonic() > deadline:
                    self.fail("%s still on disk after its removal" % name)
                time.sleep(0.05)

    # --- the served world --------------------------------------------------

    def page(self, host, path, body, content_type=HTML):
        self.world.routes.add(path, Answer(200, headers=content_type, body=body), host=host)

    def serve_torrent(self, host, path, name):
        """Serves torrent `name` at https://host/path; returns (address, name)."""
        self.world.routes.add_file(path, self.make(name)[0], host=host, headers=[
            ("Content-Type", "application/x-bittorrent")])
        return "https://%s%s" % (host, path), name

    def serve_rocky(self, entries, *releases):
        """The index with `entries`, and for each release its architecture
        pages (riscv64's too from 10 on); only the x86_64 one links a
        torrent. Returns {release: (address, name)} of those torrents."""
        self.page(ROCKY, ROCKY_INDEX, listing(ROCKY_INDEX, entries))
        served = {}
        for release in releases:
            name = "Rocky-%s-x86_64-minimal" % release
            from_10 = int(release.split(".")[0]) >= 10
            for arch in ROCKY_ARCHS_FROM_10 if from_10 else ROCKY_ARCHS:
                page = "/pub/rocky/%s/isos/%s/" % (release, arch)
                files = ["Rocky-%s-%s-dvd.iso" % (release, arch), "CHECKSUM"]
                self.page(ROCKY, page, listing(page, files + [name + ".torrent"] * (
                    arch == "x86_64"), cut=False))
            served[release] = self.serve_torrent(ROCKY, page + "/" + name + ".torrent", name)
        return served

    def serve_almalinux(self, entries, release, arches=ALMA_ARCHS):
        """The index with `entries` and the torrents of `release` for the
        given architectures; returns [(address, name)] of all four, in add
        order."""
        self.page(ALMALINUX, ALMA_INDEX, listing(ALMA_INDEX, entries))
        out = []
        for arch in ALMA_ARCHS:
            name = "AlmaLinux-%s-%s" % (release, arch)
            path = "/almalinux/%s/isos/%s/%s.torrent" % (release, arch, name)
            out.append(self.serve_torrent(ALMALINUX, path, name) if arch in arches
                       else ("https://" + ALMALINUX + path, name))
        return out

    # --- running -----------------------------------------------------------

    def follow(self, *args, **env):
        return run(["follow", *args], self.world.binary_env(**env))

    def assertRun(self, result, rc, head, tail=()):
        """Exit status, and the log: `head` in order, then `tail` in any order."""
        code, out, err = result
        self.assertEqual((code, out), (rc, b""), err)
        messages = log_messages(err)
        self.assertEqual(messages[:len(head)], list(head), err)
        self.assertEqual(sorted(messages[len(head):]), sorted(tail), err)


class AddLatestRealDaemonTest(FollowCase):
    def test_latest_leaves_the_newest_release_in_the_daemon(self):
        """add -relver latest for a scraped and a fixed distribution: the
        daemon then holds exactly the newest release's torrents."""
        variants = [
            ("rocky", "9.10", lambda: [self.serve_rocky(
                ["8/", "8.10/", "9/", "9.9/", "9.10/", "10.0-beta/"], "9.10", "9.9")["9.10"]]),
            ("almalinux", "9.10", lambda: self.serve_almalinux(
                ["9/", "9.9/", "9.10/", "10.0-beta1/"], "9.10")),
        ]
        for word, release, serve in variants:
            with self.subTest(distro=word):
                self.clear()
                names = [name for _, name in serve()]
                result = run(["add", "-distro", word, "-relver", "latest"],
                             self.world.binary_env())
                self.assertRun(result, 0, lines("%s: latest release is %s" % (word, release),
                                                *(n + " added" for n in names)))
                self.assertEqual(self.held(), sorted(names))


# Scenario fixtures for rocky: the index names 9.5 newest; the daemon holds
# 9.4 and 8.10 (to retire) and torrents that are never rocky's to retire.
ROCKY_ENTRIES = ["8/", "8.10/", "9/", "9.4/", "9.5/", "10.0-beta/", "RPM-GPG-KEY-Rocky-9"]
RETIRED = ["Rocky-9.4-x86_64-dvd", "Rocky-8.10-x86_64-minimal"]
UNTOUCHED = [
    "Fedora-Server-dvd-x86_64-40",  # another distribution's
    "Rocky.1976.1080p.BluRay",  # holds the marker, not followed by - or _
    "my-rocky-backup",  # holds the marker, not at the start
    "Rocky-linux-notes",  # rocky's, but no release can be read from it
    "Rocky-9.6-x86_64-minimal",  # newer than 9.5, which the index does not list
]
NEW = "Rocky-9.5-x86_64-minimal"
NEW_ADDRESS = "https://%s/pub/rocky/9.5/isos/x86_64//%s.torrent" % (ROCKY, NEW)
LATEST = b"rocky: latest release is 9.5"


def kept(*names):
    return lines(*("%s kept until 9.5 is complete" % n for n in names))


def removed(*names):
    return lines(*("%s removed" % n for n in names))


class FollowRetirementTest(FollowCase):
    def seed_rocky_scenario(self, release_held=()):
        """Everything complete with its data, plus the torrents of 9.5 in
        `release_held`: (name, complete)."""
        self.serve_rocky(ROCKY_ENTRIES, "9.5")
        for name in RETIRED + UNTOUCHED:
            self.seed_complete(name)
        for name, complete in release_held:
            (self.seed_complete if complete else self.seed_without_data)(name)

    def test_retired_releases_go_only_once_the_new_one_is_complete(self):
        """Each scenario is a sequence of runs on one daemon: (arguments, the
        lines after the add, whether the retired torrents are gone)."""
        wait, now = [], ["-now"]
        scenarios = [
            ("9.5 incomplete, then -now", [], [
                (wait, kept(*RETIRED), False), (now, removed(*RETIRED), True)]),
            ("9.5 seeded complete", [(NEW, True)], [(wait, removed(*RETIRED), True)]),
            # Every torrent of 9.5 must be whole, the ones this run did not add too.
            ("9.5 complete beside an incomplete 9.5", [
                (NEW, True), ("Rocky-9.5-aarch64-dvd", False)], [(wait, kept(*RETIRED), False)]),
        ]
        for label, release_held, runs in scenarios:
            with self.subTest(label):
                self.clear()
                self.seed_rocky_scenario(release_held)
                for args, tail, gone in runs:
                    self.assertRun(self.follow("-distro", "rocky", *args), 0,
                                   [LATEST, NEW.encode() + b" added"], tail)
                    others = UNTOUCHED + [name for name, _ in release_held]
                    self.assertEqual(self.held(), sorted(
                        set(others + [NEW] + ([] if gone else RETIRED))))
                    self.assertDataKept(UNTOUCHED + [n for n, whole in release_held if whole])
                    if gone:
                        self.assertDataGone(RETIRED)
                    else:
                        self.assertDataKept(RETIRED)

    def restart_without_data(self, name):
        """Deletes the data of `name` behind the daemon's back; the daemon,
        restarted, finds it gone."""
        self.daemon.stop()
        os.remove(os.path.join(self.daemon.download_dir, name))
        self.daemon.start()
        words = self.wait_for("name", name, error=3)["errorString"]  # each generation's own
        self.assertTrue(words.startswith("No data found! "), words)
        return words

    def pause(self, name):
        self.daemon.rpc("torrent-stop", {"ids": [self.make(name)[2]]})
        self.wait_for("name", name, status=0)

    def want_only_checksum(self, name):
        """A torrent `name` of two files of which only the small CHECKSUM is
        wanted, and held."""
        files = [("CHECKSUM", b"c" * 16384), (name + ".iso", b"i" * 131072)]
        os.makedirs(os.path.join(self.daemon.download_dir, name))
        with open(os.path.join(self.daemon.download_dir, name, "CHECKSUM"), "wb") as f:
            f.write(files[0][1])
        meta = os.path.join(self.world.tmp, name + ".torrent")
        info_hash = torrent.make_multi_file_torrent(meta, name, files)
        self.daemon.add_torrent_file(meta)
        self.daemon.rpc("torrent-set", {"ids": [info_hash], "files-unwanted": [1]})
        self.wait_for("name", name, percentDone=1, status=6)  # seeding what is wanted

    def test_a_new_release_that_does_not_seed_keeps_the_older_ones(self):
        """9.5 is downloaded (percentDone 1) but does not seed: its data was
        deleted and the daemon restarted, it was paused, or another torrent
        of 9.5 has only its CHECKSUM wanted. The older releases stay with
        their data, and the line says why, in the daemon's words where it
        has them; -now removes them all the same."""
        dvd = "Rocky-9.5-x86_64-dvd"
        # (label, how 9.5 comes not to seed (what it returns: the daemon's
        # words), the torrent that does not seed, why)
        cases = [
            ("data deleted", lambda: self.restart_without_data(NEW), NEW, "%s"),
            ("paused", lambda: self.pause(NEW), NEW, "paused"),
            ("only CHECKSUM wanted", lambda: self.want_only_checksum(dvd), dvd,
             "not every file of it is wanted"),
        ]
        for label, spoil, spoilt, reason in cases:
            for flags in ([], ["-now"]):
                with self.subTest(label, flags=flags):
                    self.clear()
                    self.seed_rocky_scenario([(NEW, True)])
                    words = spoil()
                    why = spoilt + " does not seed: " + (reason % words if words else reason)
                    tail = (removed(*RETIRED) if flags else
                            [b"%s: %s" % (line, why.encode()) for line in kept(*RETIRED)])
                    self.assertRun(self.follow("-distro", "rocky", *flags), 0,
                                   [LATEST, NEW.encode() + b" added"], tail)
                    if flags:
                        self.assertDataGone(RETIRED)
                    else:
                        self.assertDataKept(RETIRED)
                    self.assertDataKept(UNTOUCHED)

    def test_a_line_follows_its_own_newest_release_only(self):
        """Releases compare as numbers (8.10 after 8.9, 9.10 after 9.9) and
        lines as whole parts (line 9 is not 19.1): each line retires its own
        older releases and never another line's."""
        entries = ["8/", "8.9/", "8.10/", "9/", "9.9/", "9.10/", "19.1/"]
        held = ["Rocky-8.9-x86_64-dvd", "Rocky-9.9-x86_64-dvd", "Rocky-19.0-x86_64-dvd"]
        # (-relver and more, its release, the lines after the add, what goes)
        cases = [
            (["8", "-now"], "8.10", removed("Rocky-8.9-x86_64-dvd"), ["Rocky-8.9-x86_64-dvd"]),
            (["9", "-now"], "9.10", removed("Rocky-9.9-x86_64-dvd"), ["Rocky-9.9-x86_64-dvd"]),
            (["9"], "9.10", lines("Rocky-9.9-x86_64-dvd kept until 9.10 is complete"), []),
            (["19"], "19.1", lines("Rocky-19.0-x86_64-dvd kept until 19.1 is complete"), []),
            # Without a line, every older release is retired.
            (["latest", "-now"], "19.1", removed(*held), held),
        ]
        for args, release, tail, gone in cases:
            with self.subTest(args=args):
                self.clear()
                served = self.serve_rocky(entries, release)
                for name in held:
                    self.seed_magnet(name)
                new = served[release][1]
                line = args[0]
                said = ("rocky: latest release is %s" % release if line == "latest" else
                        "rocky: latest release of line %s is %s" % (line, release))
                self.assertRun(self.follow("-distro", "rocky", "-relver", *args), 0,
                               lines(said, new + " added"), tail)
                self.assertEqual(self.held(), sorted(set(held + [new]) - set(gone)))

    def test_dry_run_changes_nothing_and_says_what_the_run_then_does(self):
        """-n reads the same pages and the same listing but adds and removes
        nothing; the real run that follows does what it said, line for line."""
        # (the flags besides -n, whether 9.5 is held complete, the dry lines after the first)
        cases = [
            ([], False, lines("would add " + NEW_ADDRESS) + [
                b"would keep %s until 9.5 is complete" % n.encode() for n in RETIRED]),
            # 9.5 is held only once the add the dry run does not send succeeds.
            (["-now"], False, lines("would add " + NEW_ADDRESS) + [
                b"would remove %s once 9.5 is added" % n.encode() for n in RETIRED]),
            ([], True, lines("would add " + NEW_ADDRESS) + [
                b"would remove " + n.encode() for n in RETIRED]),
        ]
        for flags, complete, dry_tail in cases:
            with self.subTest(flags=flags, complete=complete):
                self.clear()
                self.seed_rocky_scenario([(NEW, True)] if complete else [])
                before = self.state()
                mark = self.world.mark()
                dry = self.follow("-distro", "rocky", "-n", *flags)
                self.assertRun(dry, 0, [LATEST, dry_tail[0]], dry_tail[1:])
                self.assertEqual(self.state(), before)
                # Only the binary's pages: the daemon fetched no torrent file.
                pages = [(ROCKY, ROCKY_INDEX)] + [
                    (ROCKY, "/pub/rocky/9.5/isos/%s/" % arch) for arch in ROCKY_ARCHS]
                self.assertEqual(self.world.fetched(mark), pages)

                mark = self.world.mark()
                real = self.follow("-distro", "rocky", *flags)
                said = [self.as_done(m) for m in log_messages(dry[2])]
                self.assertRun(real, 0, said[:2], said[2:])
                # The same pages, then the daemon's fetch of what was added.
                self.assertEqual(self.world.fetched(mark), pages + [
                    (ROCKY, NEW_ADDRESS[len("https://" + ROCKY):])])

    @staticmethod
    def as_done(message):
        """What a real run logs for a line of the dry run."""
        if message == b"would add " + NEW_ADDRESS.encode():
            return NEW.encode() + b" added"
        if message.startswith(b"would keep "):
            return message[len(b"would keep "):].replace(b" until ", b" kept until ", 1)
        if message.startswith(b"would remove "):
            return message[len(b"would remove "):].removesuffix(b" once 9.5 is added") + b" removed"
        return message

    def test_a_failing_distribution_keeps_its_torrents_and_the_next_goes_on(self):
        """almalinux fails in one of three ways and keeps its old torrent;
        rocky, after it, still adds 9.5 and retires 9.4; the run then fails."""
        # The daemon's own words for the torrent it cannot fetch are its
        # generation's.
        refused = (b"almalinux: 'torrent-add' rpc method failed: "
                   b"http request ok but payload does not indicate success: " +
                   FETCH_NOT_FOUND_RESULT[self.daemon.generation].encode())
        old = "AlmaLinux-9.2-x86_64-dvd"
        # (label, its index entries (None: no index) and the arches served,
        # what the daemon then holds of almalinux besides 9.2, its lines)
        cases = [
            ("index not found", None, [], [b"almalinux: Error: 404 404 Not Found"]),
            ("no release in the index", (["10.0-beta1/", "9.3"], ()), [],
             [b'almalinux: Get "https://repo.almalinux.org/almalinux/": '
              b"no release found in the release index"]),
            # Its first torrent is added; the daemon cannot fetch the second.
            ("second torrent missing", (["9/", "9.2/", "9.3/"], ("aarch64",)),
             ["AlmaLinux-9.3-aarch64"],
             [b"almalinux: latest release is 9.3", b"AlmaLinux-9.3-aarch64 added", refused]),
        ]
        for label, alma, added, tail in cases:
            with self.subTest(label):
                self.clear()
                self.world.routes.add(ALMA_INDEX, Answer(404, body=b"Not Found\n"),
                                      host=ALMALINUX)
                if alma:
                    self.serve_almalinux(alma[0], "9.3", alma[1])
                self.serve_rocky(ROCKY_ENTRIES, "9.5")
                self.seed_magnet(old)
                self.seed_magnet("Rocky-9.4-x86_64-dvd")
                code, out, err = self.follow("-distro", "almalinux,rocky", "-now")
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), tail + [
                    LATEST, NEW.encode() + b" added", b"Rocky-9.4-x86_64-dvd removed",
                    b"failed to follow almalinux"])
                self.assertEqual(self.held(), sorted([old, NEW] + added))

    def test_no_distribution_found_leaves_the_daemon_alone(self):
        """Both fail on the line: each says so, nothing changes, the run fails
        naming both."""
        self.serve_rocky(ROCKY_ENTRIES)
        self.serve_almalinux(["9/", "9.2/"], "9.2")
        for name in ("Rocky-9.4-x86_64-dvd", "AlmaLinux-9.2-x86_64-dvd"):
            self.seed_magnet(name)
        before = self.state()
        self.assertRun(self.follow("-distro", "almalinux,rocky", "-relver", "7", "-now"), 1, [
            b'almalinux: Get "https://repo.almalinux.org/almalinux/": '
            b'no release of line 7 found in the release index',
            b'rocky: Get "https://download.rockylinux.org/pub/rocky/": '
            b'no release of line 7 found in the release index',
            b"failed to follow almalinux, rocky"])
        self.assertEqual(self.state(), before)


FOLLOW_LABEL = "isoferry"


class FollowLabelsTest(FollowCase):
    """What follow adds carries the label isoferry, read back from the
    daemon; a user's label on an older release keeps it."""

    def hash_of(self, name):
        return next(t["hashString"] for t in self.daemon.torrents() if t["name"] == name)

    def test_labels_exactly_what_it_added(self):
        """almalinux adds four torrents, one of which the daemon already
        holds under a user's label; rocky adds one. Only the new ones get
        the label; nothing else the daemon holds changes its labels."""
        mine, *new = (name for _, name in self.serve_almalinux(["9.3/"], "9.3"))
        self.serve_rocky(ROCKY_ENTRIES, "9.5")
        self.seed_without_data(mine)
        self.seed_magnet("Fedora-Server-dvd-x86_64-40")
        self.seed_magnet("my-rocky-backup")
        self.daemon.set_labels([self.hash_of(mine)], ["mine"])
        self.daemon.set_labels([self.hash_of("Fedora-Server-dvd-x86_64-40")], ["x", "y"])
        self.assertRun(self.follow("-distro", "almalinux,rocky"), 0, lines(
            "almalinux: latest release is 9.3", *(n + " added" for n in [mine] + new),
            LATEST.decode(), NEW + " added"))
        self.assertEqual(self.daemon.labels(), {
            mine: ["mine"], **{n: [FOLLOW_LABEL] for n in new}, NEW: [FOLLOW_LABEL],
            "Fedora-Server-dvd-x86_64-40": ["x", "y"], "my-rocky-backup": []})

    def test_a_users_label_keeps_an_older_release(self):
        """Of rocky's older releases, 9.4 carries a user's label and 8.10
        follow's own: 8.10 is retired as ever, 9.4 stays with its data, in a
        dry run, once 9.5 is complete, and with -now."""
        user, own = RETIRED  # 9.4 and 8.10
        keep_line = "%s kept: labelled keep, Caf\u00e9" % user
        would_keep = "would keep %s: labelled keep, Caf\u00e9" % user
        would_add = "would add " + NEW_ADDRESS
        # (label, whether 9.5 is held complete before, the runs: their flags,
        # the lines after the first two, whether 8.10 is gone after)
        scenarios = [
            ("9.5 complete", True, [
                (["-n"], [would_keep, "would remove " + own], False),
                ([], [keep_line, own + " removed"], True)]),
            ("9.5 incomplete, -now", False, [
                (["-n", "-now"], [would_keep, "would remove %s once 9.5 is added" % own], False),
                (["-now"], [keep_line, own + " removed"], True)]),
            ("9.5 incomplete", False, [
                ([], [keep_line, own + " kept until 9.5 is complete"], False)]),
        ]
        for label, complete, runs in scenarios:
            with self.subTest(label):
                self.clear()
                self.serve_rocky(ROCKY_ENTRIES, "9.5")
                for name in RETIRED:
                    self.seed_complete(name)
                if complete:
                    self.seed_complete(NEW)
                self.daemon.set_labels([self.hash_of(user)], ["keep", FOLLOW_LABEL, "Caf\u00e9"])
                self.daemon.set_labels([self.hash_of(own)], [FOLLOW_LABEL])
                for flags, tail, gone in runs:
                    before = self.state()
                    dry = "-n" in flags
                    added_line = would_add if dry else NEW + " added"
                    self.assertRun(self.follow("-distro", "rocky", *flags), 0,
                                   [LATEST, added_line.encode()], lines(*tail))
                    if dry:
                        self.assertEqual(self.state(), before)
                        continue
                    self.assertDataKept([user])
                    if gone:
                        self.assertDataGone([own])
                    self.assertEqual(self.held(), sorted([user, NEW] + [own] * (not gone)))
                    labels = self.daemon.labels()
                    self.assertEqual(labels[user], ["keep", FOLLOW_LABEL, "Caf\u00e9"])
                    # What the daemon held already keeps its labels.
                    self.assertEqual(labels[NEW], [] if complete else [FOLLOW_LABEL])

    def test_files_a_kept_torrent_shares_stay(self):
        """9.4's file is held by two torrents in the one folder: follow's,
        and a user's labelled keep. Follow's goes without its data, in a
        request of its own; after a restart the kept one still has its file."""
        old = RETIRED[0]
        self.serve_rocky(ROCKY_ENTRIES, "9.5")
        self.seed_complete(NEW)
        self.seed_complete(old)
        # Another torrent of the same file: its pieces are of another length.
        meta, data, _ = self.make(old)
        twin = os.path.join(self.staging, old + ".twin.torrent")
        twin_hash = torrent.make_torrent(twin, old, data, piece_length=32768)
        self.daemon.add_torrent_file(twin)
        self.wait_for("hashString", twin_hash, percentDone=1)
        self.daemon.set_labels([twin_hash], ["keep"])
        with RpcConnectionCounter(self.daemon.port) as relay:
            result = self.follow("-distro", "rocky", TX_RPC_PORT=str(relay.port))
            sent = relay.sent()
        self.assertRun(result, 0, [LATEST, NEW.encode() + b" added"], lines(
            old + " kept: labelled keep",
            old + " removed (its files stay: another torrent uses them)"))
        self.assertEqual(self.held(), sorted([old, NEW]))
        self.assertIn(b'"delete-local-data":false', sent.replace(b"delete_local_data",
                                                                 b"delete-local-data"))
        self.assertNotIn(b'"delete-local-data":true', sent.replace(b"delete_local_data",
                                                                   b"delete-local-data"))
        self.daemon.stop()
        self.daemon.start()
        self.assertDataKept([old])
        kept = self.wait_for("hashString", twin_hash, percentDone=1)
        self.assertEqual(kept["error"], 0, kept)


class EveryDistributionWorld(FollowCase):
    """Every distribution's index and pages are served. Each distribution
    has its row in OLD and in serve_every_distribution's table, and the tests
    fail until a new one has both."""

    # word -> (its newest release, a torrent of an older release it holds);
    # no release for one that ended its torrents, which nothing reads.
    OLD = {
        "almalinux": ("10.2", "AlmaLinux-10.1-x86_64"),
        "archlinux": ("2025.11.01", "archlinux-2025.10.01-x86_64.iso"),
        "debian": ("12.5.0", "debian-12.4.0-amd64-DVD-1.iso"),
        "devuan": ("daedalus", "devuan_chimaera"),
        "fedora": ("40", "Fedora-Server-dvd-x86_64-39"),
        "freebsd": (None, "FreeBSD-13.4-RELEASE-amd64-disc1.iso"),
        "kali": ("2025.1c", "kali-linux-2025.1-installer-amd64.iso"),
        "kubuntu": ("24.10", "kubuntu-24.04.1-desktop-amd64.iso"),
        "linuxmint": ("22.1", "linuxmint-22-cinnamon-64bit.iso"),
        "lmde": ("6", "lmde-5-cinnamon-32bit.iso"),
        "netbsd": ("10.0", "NetBSD-9.3-amd64.iso"),
        "nixos": ("25.05", "nixos-graphical-24.11.719113.50ab793786d9-x86_64-linux.iso"),
        "opensuse": ("16.0", "openSUSE-Leap-15.6-DVD-x86_64-Build710.3-Media.iso"),
        "parrot": ("6.1", "Parrot-security-6.0_amd64.iso"),
        "qubes": ("4.2.1", "Qubes-R4.2.0-x86_64.iso"),
        "raspios": ("2025-05-13", "2024-11-19-raspios-bookworm-arm64.img.xz"),
        "rocky": ("9.5", "Rocky-9.4-x86_64-dvd"),
        "tails": (None, "tails-amd64-6.0.img"),
        "ubuntu": ("25.10", "ubuntu-24.04.5.1-desktop-amd64.iso"),
        "xubuntu": ("24.10", "xubuntu-24.04.1-desktop-amd64.iso"),
    }

    def serve_fixed(self, word, index_host, index, entries):
        """The release index, and the torrents of a distribution whose
        addresses follow from the release, as test_add_fixed.py serves them."""
        self.page(index_host, index, listing(index, entries))
        host, torrents = FIXED[(word, self.OLD[word][0])]
        return [self.serve_torrent(host, path, name) for path, name in torrents]

    def serve_links(self, host, page, files, taken, folder=None, index=None):
        """A page that add reads, linking `files`; every .torrent among them
        is served (under `folder`, the page by default), so taking a wrong
        one would show as one more add. `index` (path, entries) is a release
        index apart from the page. Returns (address, name) of `taken`."""
        if index:
            self.page(host, index[0], listing(index[0], index[1]))
        self.page(host, page, listing(page, files, cut=False))
        folder = folder or page + "/"
        served = {f: self.serve_torrent(host, folder + f, f[:-len(".torrent")])
                  for f in files if f.endswith(".torrent")}
        return [served[f] for f in taken]

    def serve_nixos(self):
        """The feed as its maker tags it, with a commit that begins with a
        digit, in the tag and in the image's name."""
        tag = "v25.05.810656.5b5be50345d4"
        name = "nixos-graphical-25.05.810656.5b5be50345d4-x86_64-linux.iso"
        address, name = self.serve_torrent(
            DOWNLOADS, "/AnimMouse/NixOS-ISO-Torrents/releases/download/%s/%s.torrent"
            % (tag, name), name)
        self.page(GITHUB_API, NIXOS_FEED, json.dumps({
            "tag_name": tag, "assets": [{"browser_download_url": address}]}).encode(),
            [("Content-Type", "application/json")])
        return [(address, name)]

    def serve_archlinux(self):
        """The release list, whose newest entry is not available yet."""
        self.page(ARCHLINUX, LIST_PATH, release_list([
            release("2025.12.01", available=False), release("2025.11.01"),
            release("2025.10.01")], "2025.11.01"), [("Content-Type", "application/json")])
        return [self.serve_torrent(ARCHLINUX, torrent_path("2025.11.01"),
                                   "archlinux-2025.11.01-x86_64.iso")]

    def newest(self, serve_newest, word):
        """The adds of a pages module's newest release, which must be the
        release and the old torrent of the word's row in OLD."""
        newest, adds, older = serve_newest(self.page, self.serve_torrent)
        self.assertEqual((newest, self.OLD[word][1] in older), (self.OLD[word][0], True), word)
        return adds

    def serve_every_distribution(self):
        """Serves every distribution; returns [(word, [(address, name)])] of
        their adds, in the order of `list`."""
        fedora40 = "Fedora-Server-dvd-x86_64-40.torrent"
        kali = "kali-linux-2025.1c-installer-amd64.iso.torrent"  # a respin of 2025.1
        netbsd = "NetBSD-10.0-amd64.iso.torrent"
        parrot = "Parrot-security-6.1_amd64.iso.torrent"
        qubes = "Qubes-R4.2.1-x86_64.torrent"

        def flavour(word):
            return lambda page, torrent: cdimage_pages.serve_newest(word, page, torrent)
        serve = {
            # Each major links its newest point release, the one to take.
            "almalinux": lambda: self.serve_fixed(
                "almalinux", ALMALINUX, "/almalinux/", ["8/", "8.10/", "9/", "9.8/", "10/", "10.2/"]),
            "archlinux": self.serve_archlinux,
            "debian": lambda: self.serve_fixed(
                "debian", DEBIAN, "/debian-cd/",
                ["12.4.0/", "12.5.0/", "12.5.0-live/", "current/"]),
            # jessie sorts after daedalus but is no release to take.
            "devuan": lambda: self.serve_fixed("devuan", DEVUAN, "/", [
                "devuan_chimaera.torrent", "devuan_daedalus.torrent", "devuan_jessie.torrent"]),
            # The index is the page add reads, for fedora, kali and qubes.
            "fedora": lambda: self.serve_links(FEDORA, "/", [
                "Fedora-Server-dvd-x86_64-39.torrent", fedora40,
                "Fedora-Workstation-Live-x86_64-41_Beta.torrent"], [fedora40], folder="/torrents/"),
            # Ended: nothing of it is read.
            "freebsd": lambda: [],
            "kali": lambda: self.serve_links(KALI, "/base-images/current", [
                "kali-linux-2025.1c-installer-amd64.iso", kali, "SHA256SUMS"], [kali]),
            "kubuntu": lambda: self.newest(flavour("kubuntu"), "kubuntu"),
            # One page holds both lines: it is served twice, the same.
            "linuxmint": lambda: self.newest(mint_pages.serve_newest_linuxmint, "linuxmint"),
            "lmde": lambda: self.newest(mint_pages.serve_newest_lmde, "lmde"),
            "netbsd": lambda: self.serve_links(
                NETBSD, "/pub/NetBSD/NetBSD-10.0/images", ["NetBSD-10.0-amd64.iso", netbsd, "MD5"],
                [netbsd],
                index=("/pub/NetBSD/", ["NetBSD-9.3/", "NetBSD-10.0/", "NetBSD-10.1_RC1/"])),
            "nixos": self.serve_nixos,
            "opensuse": lambda: self.newest(opensuse_pages.serve_newest, "opensuse"),
            "parrot": lambda: self.serve_links(
                PARROT, "/direct///parrot/iso/6.1/", ["Parrot-security-6.1_amd64.iso", parrot],
                [parrot], index=("/direct///parrot/iso/", ["6.0/", "6.1/", "6.2-beta/"])),
            # The candidate is no release, nor added.
            "qubes": lambda: self.serve_links(QUBES, "/qubes/iso/", [
                "Qubes-R4.2.0-x86_64.torrent", "Qubes-R4.3.0-rc1-x86_64.torrent",
                "Qubes-R4.2.1-x86_64.iso", qubes], [qubes]),
            "raspios": lambda: self.newest(raspios_pages.serve_newest, "raspios"),
            "rocky": lambda: [self.serve_rocky(ROCKY_ENTRIES, "9.5")["9.5"]],
            "tails": lambda: [],
            "ubuntu": lambda: self.newest(ubuntu_pages.serve_newest, "ubuntu"),
            "xubuntu": lambda: self.newest(flavour("xubuntu"), "xubuntu"),
        }
        return [(word, serve_one()) for word, serve_one in listed_rows(serve, "served worlds")]


# What follow -distro all says first, of each distribution that ended its
# torrents, in the order of `list`.
LEFT_OUT = lines("freebsd: left out: it publishes no torrents from 14.0 on",
                 "tails: left out: it publishes no torrents from 7.4 on")


class FollowEveryDistributionTest(EveryDistributionWorld):
    def test_all_follows_every_distribution_over_one_connection(self):
        """Each distribution in turn adds its newest release; one listing and
        one removal retire an older release of each, all on one connection.
        Those that ended their torrents are left out, said once at the start,
        and what the daemon holds of them stays."""
        releases = listed_rows(self.OLD, "releases")
        followed = [(word, row) for word, row in releases if row[0] is not None]
        ended = [old for _, (release, old) in releases if release is None]
        served = self.serve_every_distribution()
        for _, (_, old) in releases:
            self.seed_magnet(old)
        # Their names' shapes would read a release from these, but the
        # marker is not followed by "-", "_" or the end: someone else's.
        lookalikes = ["Fedoraremix-Server-39", "nixosfan-gnome-23.11.1-x86_64.iso"]
        for name in lookalikes:
            self.seed_magnet(name)
        head = list(LEFT_OUT)
        for (word, (release, _)), (_, adds) in zip(releases, served):
            if release is not None:
                head += lines("%s: latest release is %s" % (word, release),
                              *(name + " added" for _, name in adds))
        with RpcConnectionCounter(self.daemon.port) as relay:
            result = self.follow("-distro", "all", "-now", TX_RPC_PORT=str(relay.port))
            connections = relay.connections
        self.assertRun(result, 0, head, removed(*(old for _, (_, old) in followed)))
        self.assertEqual(connections, 1)
        self.assertEqual(self.held(), sorted(
            lookalikes + ended + [name for _, adds in served for _, name in adds]))

    def test_a_dry_run_of_all_reads_each_page_once_over_a_connection_a_server(self):
        """Distributions that share a server (the flavours' image server, the
        one page of Linux Mint's two lines) and pages read as index and as
        the release's page are fetched once, over one tunnel to each server,
        however many others' servers come between."""
        served = self.serve_every_distribution()
        for _, (_, old) in listed_rows(self.OLD, "releases"):
            self.seed_magnet(old)
        before = self.state()
        mark = self.world.mark()
        code, out, err = self.follow("-distro", "all", "-n")
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(log_messages(err)[:len(LEFT_OUT)], LEFT_OUT)
        would_add = sorted(m for m in log_messages(err) if m.startswith(b"would add "))
        self.assertEqual(would_add, sorted(
            b"would add " + address.encode() for _, adds in served for address, _ in adds))
        requests = self.world.proxy.log.requests[mark:]
        pages = [(r.host, r.path) for r in requests if r.method != "CONNECT"]
        self.assertEqual([page for page, count in Counter(pages).items() if count > 1], [])
        tunnels = Counter(r.target.rsplit(":", 1)[0] for r in requests if r.method == "CONNECT")
        self.assertEqual(tunnels, Counter({host for host, _ in pages}))
        self.assertEqual(self.state(), before)


if __name__ == "__main__":
    unittest.main()
