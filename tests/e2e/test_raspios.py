"""raspios through the built binary, against a real daemon: add of a day
reads each variant's image index and takes, from the oldest folder dated
that day to a week after, the torrents of that day's images only; latest is
the date of the images in the newest raspios_arm64 folder, not the folder's;
remove of a day or a month takes the torrents whose names open with such a
date and "raspios"; follow adds the newest day and retires the older ones.

The pages are served through our intercepting proxy in the shapes of
raspios_pages.py; the daemon fetches each torrent file through it too."""

import hashlib
import os
import unittest
from collections import Counter
from urllib.parse import urljoin, urlsplit

from e2e.harness import WorldCase, log_messages, run
from e2e.raspios_pages import (HOST, NEWEST, NEWEST_WORLD, OLDER, VARIANTS, days_after,
                               folder_page, folder_path, image_files, image_name, index_address,
                               index_page, index_path, serve_newest, torrent_file)
from support import torrent
from support.http_fixture import Answer

HTML = [("Content-Type", "text/html;charset=UTF-8")]
ARM64, LITE, FULL = VARIANTS
MIRROR = "mirror.example.net"  # a host that is not the download server's

# What a folder of day D may hold beside D's images that add must not take:
# the torrent of a pre-release of D's image, and D's torrent on another host.
NOT_TAKEN = ["%s-raspios-bookworm-arm64-beta.img.xz.torrent",
             "https://" + MIRROR + "/raspios/%s-raspios-bookworm-arm64.img.xz.torrent"]


def skipped(release, variant):
    return ("no folder dated %s to %s in %s: %s skipped"
            % (release, days_after(release, 7), index_address(variant), variant)).encode()


def added(*names):
    return [name.encode() + b" added" for name in names]


def removed(*names):
    return [name.encode() + b" removed" for name in names]


class RaspiosCase(WorldCase):


    def page(self, host, path, body, headers=HTML):
        self.world.routes.add(path, Answer(200, headers=headers, body=body), host=host)

    def serve_torrent(self, host, path, name):
        """A torrent `name` at https://host/path, its pieces unique to the
        path (the same image in two folders is two torrents); returns
        (host, path)."""
        out = os.path.join(self.files, hashlib.sha1((host + path).encode()).hexdigest()
                           + ".torrent")
        # The data is nowhere on disk: the torrents stay incomplete.
        torrent.make_torrent(out, name, (host + path).encode() * 500)
        self.world.routes.add_file(path, out, host=host, headers=[
            ("Content-Type", "application/x-bittorrent")])
        return host, path

    def serve_folder(self, variant, folder_date, image_dates):
        """A dated folder holding the images of `image_dates` and what must
        not be taken from it, each torrent served; returns
        {image date: (host, path) of its torrent}."""
        files = [f for date in image_dates for f in image_files(variant, date)]
        files += [not_taken % image_dates[0] for not_taken in NOT_TAKEN]
        self.page(HOST, folder_path(variant, folder_date),
                  folder_page(variant, folder_date, files))
        served = {}
        for name in files:
            if not name.endswith(".torrent"):
                continue
            address = urlsplit(urljoin("https://" + HOST + folder_path(variant, folder_date),
                                       name))
            got = self.serve_torrent(address.hostname, address.path,
                                     address.path.rsplit("/", 1)[1][:-len(".torrent")])
            if name in [torrent_file(variant, date) for date in image_dates]:
                served[name[:len("YYYY-MM-DD")]] = got
        return served

    def run_binary(self, *args):
        return run(list(args), self.world.binary_env())

    def held(self):
        return sorted(t["name"] for t in self.world.daemon.torrents())

    def seed(self, names):
        for i, name in enumerate(names):
            self.world.daemon.add_magnet(torrent.magnet(
                hashlib.sha1(b"%d:%s" % (i, name.encode())).hexdigest(), name))


class AddOfADayTest(RaspiosCase):
    def test_each_variant_takes_its_oldest_folder_dated_the_day_to_a_week_after(self):
        """Every folder holds the day's images, so a folder wrongly chosen
        shows in what is fetched. (release, {variant: folder dates in index
        order}, {variant: the folder taken, or None})."""
        cases = [
            ("a day after, the same day, two days after", "2025-05-13",
             {ARM64: ["2025-05-14"], LITE: ["2025-05-13"], FULL: ["2025-05-15"]},
             {ARM64: "2025-05-14", LITE: "2025-05-13", FULL: "2025-05-15"}),
            ("seven days after is the last one, eight too late, a day before too early",
             "2025-05-13",
             {ARM64: ["2025-05-20"], LITE: ["2025-05-21"], FULL: ["2025-05-12"]},
             {ARM64: "2025-05-20", LITE: None, FULL: None}),
            ("of two candidates the older, in either listing order", "2025-05-13",
             {ARM64: ["2025-05-14", "2025-05-16"], LITE: ["2025-05-17", "2025-05-15"],
              FULL: ["2025-05-06", "2025-05-13", "2025-05-22"]},
             {ARM64: "2025-05-14", LITE: "2025-05-15", FULL: "2025-05-13"}),
            ("across the end of a year", "2024-12-28",
             {ARM64: ["2024-12-20", "2025-01-02"], LITE: ["2025-01-04"], FULL: ["2025-01-05"]},
             {ARM64: "2025-01-02", LITE: "2025-01-04", FULL: None}),
            ("across a leap day", "2024-02-25",
             {ARM64: ["2024-03-03"], LITE: ["2024-03-04"], FULL: ["2024-02-29"]},
             {ARM64: "2024-03-03", LITE: None, FULL: "2024-02-29"}),
        ]
        for label, release, folders, taken in cases:
            with self.subTest(label):
                self.clear()
                pages, torrents, log, names = [], [], [], []
                for variant in VARIANTS:
                    self.page(HOST, index_path(variant), index_page(variant, folders[variant]))
                    served = {date: self.serve_folder(variant, date, [release])[release]
                              for date in folders[variant]}
                    pages.append((HOST, index_path(variant)))
                    if taken[variant] is None:
                        log.append(skipped(release, variant))
                        continue
                    pages.append((HOST, folder_path(variant, taken[variant])))
                    torrents.append(served[taken[variant]])
                    names.append(image_name(variant, release))
                self.assertLog(self.run_binary("add", "-distro", "raspios", "-relver", release),
                               0, log + added(*names))
                self.assertEqual(self.held(), sorted(names))
                self.assertEqual(self.world.fetched(self.mark), pages + torrents)

    def test_a_folder_gives_only_the_days_images_of_its_own_host(self):
        """The folder of 2025-05-15 holds the images of the 13th and of the
        8th; only the 13th's torrents are taken, no checksum, signature,
        image, pre-release or mirror's torrent."""
        torrents = []
        for variant in VARIANTS:
            self.page(HOST, index_path(variant), index_page(variant, ["2025-05-15"]))
            torrents.append(self.serve_folder(variant, "2025-05-15",
                                              ["2025-05-13", "2025-05-08"])["2025-05-13"])
        names = [image_name(variant, "2025-05-13") for variant in VARIANTS]
        self.assertLog(self.run_binary("add", "-distro", "raspios", "-relver", "2025-05-13"), 0,
                       added(*names))
        self.assertEqual(self.held(), sorted(names))
        self.assertEqual(self.world.fetched(self.mark), [
            page for variant in VARIANTS for page in [
                (HOST, index_path(variant)), (HOST, folder_path(variant, "2025-05-15"))]
        ] + torrents)

    def test_no_variant_with_a_folder_of_the_day_adds_nothing(self):
        """No index has a folder of the day to a week after, or the one an
        index has holds other days' images: the error names the three
        indexes. (label, {variant: folder dates}, the variants skipped)."""
        cases = [
            ("no folder within the week", {ARM64: ["2025-05-06", "2025-05-22"], LITE: [],
                                           FULL: ["2025-05-12"]}, VARIANTS),
            ("a folder within the week of other days' images",
             {ARM64: ["2025-05-06"], LITE: [], FULL: ["2025-05-15"]}, [ARM64, LITE]),
        ]
        for label, folders, skipped_variants in cases:
            with self.subTest(label):
                self.clear()
                for variant in VARIANTS:
                    self.page(HOST, index_path(variant), index_page(variant, folders[variant]))
                    for date in folders[variant]:
                        self.serve_folder(variant, date, [days_after(date, -4)])
                code, out, err = self.run_binary("add", "-distro", "raspios", "-relver",
                                                 "2025-05-13")
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [
                    skipped("2025-05-13", variant) for variant in skipped_variants
                ] + [b"no torrent found for release 2025-05-13 at " + ", ".join(
                    index_address(variant) for variant in VARIANTS).encode()])
                self.assertEqual(self.held(), [])
                read = [index_path(variant) for variant in VARIANTS] + [
                    folder_path(v, "2025-05-15") for v in VARIANTS if v not in skipped_variants]
                self.assertEqual(self.world.fetched(self.mark), [(HOST, p) for p in read])

    def test_a_release_that_is_no_date_is_refused_before_any_fetch(self):
        for release in ["12", "2025-02-30", "2025-05", "2025-5-13", "2025-05-13-", "latest-1"]:
            with self.subTest(release=release):
                self.clear()
                code, out, err = self.run_binary("add", "-distro", "raspios", "-relver", release)
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [
                    b"release %s is no date: the releases of raspios are written YYYY-MM-DD"
                    % release.encode()])
                self.assertEqual(self.held(), [])
                self.assertEqual(self.world.fetched(self.mark), [])


class LatestTest(RaspiosCase):
    def test_latest_is_the_image_date_of_the_newest_arm64_folder(self):
        """The newest arm64 folder is dated two days after its images; it
        may also hold an older day's images, in either listing order (with
        a pre-release's and a mirror's torrent beside them)."""
        folders = {variant: [d for d, image in NEWEST_WORLD[variant] if image == NEWEST][0]
                   for variant in VARIANTS}
        for newest_holds in [None, ["2025-05-06", NEWEST], [NEWEST, "2025-05-06"]]:
            with self.subTest(newest_holds=newest_holds):
                self.clear()
                release, taken, _ = serve_newest(self.page, self.serve_torrent)
                self.assertEqual(release, NEWEST)
                if newest_holds is not None:
                    self.serve_folder(ARM64, folders[ARM64], newest_holds)
                names = [image_name(variant, NEWEST) for variant in VARIANTS]
                self.assertLog(self.run_binary("add", "-distro", "raspios", "-relver", "latest"),
                               0, [b"raspios: latest release is 2025-05-13"] + added(*names))
                self.assertEqual(self.held(), sorted(names))
                # The index and the newest folder that gave the release are
                # read once, though add reads them again.
                self.assertEqual(self.world.fetched(self.mark), [
                    page for variant in VARIANTS for page in [
                        (HOST, index_path(variant)), (HOST, folder_path(variant, folders[variant]))]
                ] + taken)

    def test_an_index_or_newest_folder_without_a_dated_image_is_the_error(self):
        """(label, the arm64 index's folders, {folder: its files}, the error,
        the pages read)."""
        newest = folder_path(ARM64, "2025-05-15")
        cases = [
            ("a newest folder without images", ["2024-11-19", "2025-05-15"],
             {"2025-05-15": ["README.txt", "raspios-notes.txt"]},
             b'Get "https://%s%s": no dated image found in the newest folder' % (
                 HOST.encode(), newest.encode()),
             [index_path(ARM64), newest]),
            ("an index without a dated folder", ["2025-05-15-beta", "bookworm"], {},
             b'Get "%s": no release found in the release index' % index_address(ARM64).encode(),
             [index_path(ARM64)]),
        ]
        for label, folders, files, error, read in cases:
            with self.subTest(label):
                self.clear()
                self.page(HOST, index_path(ARM64), index_page(ARM64, folders))
                for date, names in files.items():
                    self.page(HOST, folder_path(ARM64, date), folder_page(ARM64, date, names))
                code, out, err = self.run_binary("add", "-distro", "raspios", "-relver", "latest")
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [error])
                self.assertEqual(self.held(), [])
                self.assertEqual(self.world.fetched(self.mark), [(HOST, p) for p in read])


# Names that are not a raspios release's torrent: undated, a date glued to
# another word, a date that is not at the start, another distribution's
# image for the same board, and another dated distribution's.
LOOKALIKES = ["raspios-notes.txt", "2025-05-13-raspiosfan.img", "2025-05-13-raspios.txt.bak",
              "backup-2025-05-13-raspios-bookworm-arm64.img.xz",
              "ubuntu-24.04.2-preinstalled-server-arm64+raspi.img.xz",
              "2025-05-13-dietpi-bookworm-arm64.img.xz"]


class RemoveTest(RaspiosCase):
    def test_remove_takes_the_names_opening_with_the_date_and_raspios(self):
        may = [image_name(v, NEWEST) for v in VARIANTS] + [
            "2025-05-13-RaspiOS-bookworm-arm64.img.xz", "2025-05-13-raspios_custom.img"]
        early_may = [image_name(ARM64, "2025-05-06")]
        older = [image_name(v, OLDER) for v in VARIANTS]
        seeded = may + early_may + older + LOOKALIKES
        # (the -relver arguments, what goes)
        cases = [
            (["-relver", "2025-05-13"], may),
            (["-relver", "2025-05"], may + early_may),
            (["-relver", "2024"], older),
            # A part of a date stands for the dates it begins up to a "-".
            (["-relver", "2025-05-1"], []),
            (["-relver", "2025-0"], []),
            ([], may + early_may + older),
        ]
        for args, gone in cases:
            with self.subTest(args=args):
                self.clear()
                self.seed(seeded)
                code, out, err = self.run_binary("remove", "-distro", "raspios", *args)
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(sorted(log_messages(err)), sorted(removed(*gone)))
                self.assertEqual(Counter(self.held()), Counter(seeded) - Counter(gone))


class FollowTest(RaspiosCase):
    def test_follow_now_adds_the_newest_day_and_retires_the_older(self):
        release, taken, older = serve_newest(self.page, self.serve_torrent)
        retired = older + [image_name(LITE, OLDER), image_name(ARM64, "2025-03-15")]
        self.seed(retired + LOOKALIKES)
        names = [image_name(variant, release) for variant in VARIANTS]
        code, out, err = self.run_binary("follow", "-distro", "raspios", "-now")
        self.assertEqual((code, out), (0, b""), err)
        # The adds in order, then the removals in the daemon's listing order.
        head = [b"raspios: latest release is 2025-05-13"] + added(*names)
        messages = log_messages(err)
        self.assertEqual(messages[:len(head)], head, err)
        self.assertEqual(sorted(messages[len(head):]), sorted(removed(*retired)), err)
        self.assertEqual(self.held(), sorted(names + LOOKALIKES))
        self.assertEqual([f for f in self.world.fetched(self.mark) if f[1].endswith(".torrent")],
                         taken)


if __name__ == "__main__":
    unittest.main()
