"""add -relver latest: the newest release of the distribution's own release
index, then exactly what add of that release does; and remove, which refuses it.

The index and the pages or lists are served through our intercepting proxy;
the daemon is a fake that names each torrent it is asked to add, so the exact
torrent-add requests show. Each variant runs twice, once with "latest" and
once with the release it stands for, and the two runs must send the same
requests and log the same lines but the first.
"""

import html
import unittest

from e2e.harness import CaCase, fatal_messages, log_messages, run
from e2e.test_faults import added, fake_daemon_env
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

# The origins' hosts, as in the catalog rows of src/distros/catalog.cpp.
ROCKY = "download.rockylinux.org"
FEDORA = "torrent.fedoraproject.org"
DEBIAN = "cdimage.debian.org"
TAILS = "tails.net"
FREEBSD = "people.freebsd.org"
GITHUB_API = "api.github.com"
KALI = "kali.download"
ALMALINUX = "repo.almalinux.org"

HTML = [("Content-Type", "text/html;charset=UTF-8")]
ROCKY_ARCHS = ("aarch64", "ppc64le", "s390x", "x86_64")
NO_RELEASE = b": no release found in the release index"


def listing(path, targets, parent=None, cut=True):
    """An autoindex page at `path` as the big web servers write it: sorting
    links with queries, the parent link, dates and sizes, and link texts cut
    short after 20 characters ("tails-amd64-6.10.img..>"), so only the
    targets name the entries. Pages that add reads have their texts whole
    (`cut` false): add joins the texts."""
    parent = parent if parent is not None else path[:path.rstrip("/").rfind("/") + 1]
    rows = ['<tr><td><a href="?C=N;O=D">Name</a></td><td><a href="?C=M;O=A">Last modified</a>'
            '</td><td><a href="?C=S;O=A">Size</a></td></tr>',
            '<tr><td><a href="%s">Parent Directory</a></td><td></td><td>-</td></tr>'
            % html.escape(parent)]
    for target in targets:
        text = target.rstrip("/").rsplit("/", 1)[-1] + ("/" if target.endswith("/") else "")
        text = text if len(text) <= 23 or not cut else text[:20] + "..>"
        rows.append('<tr><td><a href="%s">%s</a></td><td>2024-05-09 12:34</td><td>%s</td></tr>'
                    % (html.escape(target), html.escape(text, quote=False),
                       "-" if target.endswith("/") else "3.2K"))
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">\n<html><head>'
            "<title>Index of %s</title></head><body>\n<h1>Index of %s</h1>\n<table>\n%s\n"
            "</table>\n</body></html>\n" % (path, path, "\n".join(rows))).encode()


class LatestCase(CaCase):
    TMP_PREFIX = "isoferry-latest-"

    def setUp(self):
        self.routes = Routes()
        self.proxy = InterceptProxy(self.ca, self.routes).start()
        self.addCleanup(self.proxy.stop)

    def page(self, host, path, body, content_type=HTML):
        self.routes.add(path, Answer(200, headers=content_type, body=body), host=host)

    def run_binary(self, args, names):
        """(rc, stdout, stderr), the torrent-add filenames the fake daemon
        got, and the (host, path) the proxy served, for one run whose adds
        the daemon answers with `names` in turn."""
        mark = len(self.proxy.log.requests)
        with FakeDaemon([added(name) for name in names] or [{}]) as fake:
            env = fake_daemon_env(fake.port)
            env.update(self.proxy.environment())  # pages go to the proxy, the daemon direct
            result = run(args, env)
            sent = [r["json"]["arguments"]["filename"] for r in fake.requests]
            methods = [r["json"]["method"] for r in fake.requests]
        self.assertEqual(methods, ["torrent-add"] * len(sent))
        fetched = [(r.host, r.path) for r in self.proxy.log.requests[mark:]
                   if r.method != "CONNECT"]
        return result, sent, fetched


class AddLatestTest(LatestCase):
    def serve_rocky(self):
        self.page(ROCKY, "/pub/rocky/", listing("/pub/rocky/", [
            "8/", "8.10/", "9/", "9.9/", "9.10/", "10.0-beta/",
            "https://mirror.example.org/pub/rocky/11.0/", "RPM-GPG-KEY-Rocky-9",
            "Rocky-9.4-x86_64-dvd.torrent"]))
        for arch in ROCKY_ARCHS:
            page = "/pub/rocky/9.10/isos/%s/" % arch
            self.page(ROCKY, page, listing(page, ["Rocky-9.10-%s-dvd.iso" % arch, "CHECKSUM",
                                                  "Rocky-9.10-%s-dvd.torrent" % arch], cut=False))
        return [("https://%s/pub/rocky/9.10/isos/%s//Rocky-9.10-%s-dvd.torrent" % (ROCKY, a, a),
                 "Rocky-9.10-%s-dvd" % a) for a in ROCKY_ARCHS]

    def serve_fedora(self):
        # The index is the page add reads: fetched once for each.
        self.page(FEDORA, "/", listing("/", [
            "torrents/Fedora-Server-dvd-x86_64-39.torrent",
            "torrents/Fedora-Server-dvd-x86_64-40.torrent",
            "torrents/Fedora-Workstation-Live-x86_64-41_Beta.torrent",
            "https://fedoraproject.org/torrents/Fedora-Server-dvd-x86_64-99.torrent"], cut=False))
        return [("https://%s/torrents/Fedora-Server-dvd-x86_64-40.torrent" % FEDORA,
                 "Fedora-Server-dvd-x86_64-40")]

    def serve_debian(self):
        self.page(DEBIAN, "/debian-cd/", listing("/debian-cd/", [
            "12.9.0/", "12.9.0-live/", "12.10.0/", "12.10.0-live/", "current/",
            "current-live/", "project/", "13.0.0-rc1/", "ls-lR.gz"]))
        return [("https://%s/debian-cd/current//%s/bt-dvd/debian-12.10.0-%s-DVD-1.iso.torrent"
                 % (DEBIAN, a, a), "debian-12.10.0-%s-DVD-1.iso" % a)
                for a in ("amd64", "arm64", "ppc64el", "s390x")]

    def serve_almalinux(self):
        # Each major is a link to its newest point release, which is the
        # release; from 10.0 on there are five images.
        self.page(ALMALINUX, "/almalinux/", listing("/almalinux/", [
            "8/", "8.10/", "9/", "9.8/", "10/", "10.2/"]))
        return [("https://%s/almalinux/10.2/isos/%s/AlmaLinux-10.2-%s.torrent" % (ALMALINUX, a, a),
                 "AlmaLinux-10.2-%s" % a)
                for a in ("aarch64", "ppc64le", "s390x", "x86_64", "x86_64_v2")]

    def serve_kali(self):
        # The index is the page add reads. A respin's letter makes its
        # release newer than the one it respins; a weekly build is none.
        page = "/base-images/current"
        files = ["kali-linux-2025.1c-installer-amd64.iso.torrent",
                 "kali-linux-2025.1c-live-arm64.iso.torrent",
                 "kali-linux-2026-W41-installer-amd64.iso", "SHA256SUMS"]
        self.page(KALI, page, listing(page, files, cut=False))
        return [("https://%s%s/%s" % (KALI, page, f), f[:-len(".torrent")]) for f in files[:2]]

    def test_latest_adds_what_the_newest_release_adds(self):
        # (word, the newest release, how to serve it, the release index)
        variants = [("rocky", "9.10", self.serve_rocky, (ROCKY, "/pub/rocky/")),
                    ("fedora", "40", self.serve_fedora, (FEDORA, "/")),
                    ("debian", "12.10.0", self.serve_debian, (DEBIAN, "/debian-cd/")),
                    ("kali", "2025.1c", self.serve_kali, (KALI, "/base-images/current")),
                    ("almalinux", "10.2", self.serve_almalinux, (ALMALINUX, "/almalinux/"))]
        for word, release, serve, index in variants:
            with self.subTest(distro=word):
                expected = serve()
                addresses = [address for address, _ in expected]
                names = [name for _, name in expected]
                latest, latest_sent, latest_fetched = self.run_binary(
                    ["add", "-distro", word, "-relver", "latest"], names)
                pinned, pinned_sent, pinned_fetched = self.run_binary(
                    ["add", "-distro", word, "-relver", release], names)

                added_lines = [name.encode() + b" added" for name in names]
                self.assertLog(pinned, 0, added_lines)
                self.assertLog(latest, 0, [("%s: latest release is %s" % (word, release)).encode()]
                               + added_lines)
                self.assertEqual(latest_sent, addresses)
                self.assertEqual(pinned_sent, addresses)
                # A run reads no page twice: Fedora's index is the page
                # its torrents are linked from.
                self.assertEqual(latest_fetched,
                                 [index] + [f for f in pinned_fetched if f != index])

    def test_index_without_a_release_adds_nothing(self):
        self.page(ROCKY, "/pub/rocky/", listing("/pub/rocky/", [
            "8/", "9/", "10.0-beta/", "10.1_RC1/", "current/", "9.10", "RPM-GPG-KEY-Rocky-9",
            "https://mirror.example.org/pub/rocky/9.10/"]))
        (code, out, err), sent, fetched = self.run_binary(
            ["add", "-distro", "rocky", "-relver", "latest"], [])
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err),
                         [b'Get "https://download.rockylinux.org/pub/rocky/"' + NO_RELEASE])
        self.assertEqual((sent, fetched), ([], [(ROCKY, "/pub/rocky/")]))

    def test_index_that_cannot_be_fetched_adds_nothing(self):
        # No route: the proxy answers 404, with the page errors' empty line.
        (code, out, err), sent, fetched = self.run_binary(
            ["add", "-distro", "debian", "-relver", "latest"], [])
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(fatal_messages(err), [b"Error: 404 404 Not Found"])
        self.assertEqual((sent, fetched), ([], [(DEBIAN, "/debian-cd/")]))

    def test_settings_are_read_before_the_index(self):
        self.serve_rocky()
        env = self.proxy.environment()  # no TX_RPC_ settings at all
        self.assertLog(run(["add", "-distro", "rocky", "-relver", "latest"], env), 1,
                       [b'unsigned number: parsing "": invalid syntax'])
        self.assertEqual(self.proxy.log.requests, [])

    def test_nixos_reads_only_its_feed_whatever_the_release(self):
        feed_path = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
        name = "nixos-minimal-25.05.810656.5b5be50345d4-aarch64-linux.iso"
        asset = ("https://github.com/AnimMouse/NixOS-ISO-Torrents/releases/download/"
                 "v25.05.810656.5b5be50345d4/%s.torrent" % name)
        self.page(GITHUB_API, feed_path,
                  b'{"tag_name":"v25.05.810656.5b5be50345d4",'
                  b'"assets":[{"browser_download_url":"%s"}]}'
                  % asset.encode(), content_type=[("Content-Type", "application/json")])
        runs = [self.run_binary(["add", "-distro", "nixos", "-relver", release], [name])
                for release in ("latest", "25.05", "24.05")]
        for result, sent, fetched in runs:
            self.assertLog(result, 0, [name.encode() + b" added"])
            self.assertEqual((sent, fetched), ([asset], [(GITHUB_API, feed_path)]))


TAILS_ENDED = b"tails publishes no torrents from 7.4 on: it dropped BitTorrent downloads"
FREEBSD_ENDED = (b"freebsd publishes no torrents from 14.0 on: "
                 b"no magnet list exists for 14.0 or later")


class EndedTorrentsTest(LatestCase):
    """A distribution that ended its torrents: what would find none is
    refused before any fetch and any daemon request; remove is not."""

    def test_a_release_at_or_after_the_end_is_refused(self):
        # Were anything fetched, these pages would give the run something to add.
        self.page(TAILS, "/torrents/files/", listing("/torrents/files/", [
            "tails-amd64-7.3.1.img.torrent", "tails-amd64-7.4.img.torrent"]))
        self.page(FREEBSD, "/~dorrin/", listing("/~dorrin/", ["FreeBSD-14.1-R-magnet.txt"]))
        cases = [(["add", "-distro", "tails", "-relver", "latest"], TAILS_ENDED),
                 (["add", "-distro", "tails", "-relver", "7.4"], TAILS_ENDED),
                 (["add", "-distro", "tails", "-relver", "7.10.1"], TAILS_ENDED),
                 (["add", "-distro", "freebsd", "-relver", "latest"], FREEBSD_ENDED),
                 (["add", "-distro", "freebsd", "-relver", "14.1"], FREEBSD_ENDED),
                 (["follow", "-distro", "tails"], TAILS_ENDED),
                 (["follow", "-distro", "rocky,freebsd", "-relver", "13"], FREEBSD_ENDED)]
        for args, error in cases:
            with self.subTest(args=args):
                result, sent, fetched = self.run_binary(args, [])
                self.assertLog(result, 1, [error])
                self.assertEqual((sent, fetched), ([], []))
        # Before the settings too: nothing about the daemon is needed to refuse.
        self.assertLog(run(["add", "-distro", "tails", "-relver", "latest"],
                           self.proxy.environment()), 1, [TAILS_ENDED])
        self.assertEqual(self.proxy.log.requests, [])

    def test_remove_takes_any_release(self):
        """What a seeder holds of a release after the end can still go."""
        with FakeDaemon([{"echo_tag": True, "body": {"result": "success", "arguments": {
                "torrents": []}}}]) as fake:
            result = run(["remove", "-distro", "tails", "-relver", "7.4"],
                         fake_daemon_env(fake.port))
            methods = [r["json"]["method"] for r in fake.requests]
        self.assertLog(result, 0, [])
        self.assertEqual(methods, ["torrent-get"])


class RemoveLatestTest(LatestCase):
    def test_remove_refuses_latest_and_sends_nothing(self):
        for word in ("rocky", "nixos"):
            with self.subTest(distro=word):
                result, sent, fetched = self.run_binary(
                    ["remove", "-distro", word, "-relver", "latest"], [])
                self.assertLog(result, 1,
                               [b"name the release to remove: latest is for adding"])
                self.assertEqual((sent, fetched), ([], []))

    def test_earlier_errors_keep_their_place(self):
        disagree = (b"expected -distro NAME -relver VERSION, in that order: "
                    b"the flags and the positions disagree")
        result, sent, _ = self.run_binary(["remove", "-relver=latest", "rocky"], [])
        self.assertLog(result, 1, [disagree])
        self.assertEqual(sent, [])


if __name__ == "__main__":
    unittest.main()
