"""add for the distributions that read directory-index pages.

The binary fetches the index pages through our intercepting proxy, joins the
accepted link texts to the page address and hands the addresses to a real
transmission-daemon, which fetches each torrent file itself through the same
proxy. Routes exist only for exact paths, doubled slashes included, so an
address spelt any other way fails the run with the daemon's error. Links have
targets (href) that differ from their texts: only the text may be used.
"""

import html
import os
import unittest

from e2e.harness import WorldCase, fatal_messages, log_messages, run
from support import torrent
from support.http_fixture import Answer

# The origins' hosts, as in the catalog rows of src/distros/catalog.cpp.
FEDORA = "torrent.fedoraproject.org"
KALI = "kali.download"
NETBSD = "cdn.netbsd.org"
PARROT = "deb.parrot.sh"
QUBES = "mirrors.edge.kernel.org"
ROCKY = "download.rockylinux.org"

ROCKY_ARCHS = ("aarch64", "ppc64le", "s390x", "x86_64")
# From 10 on, Rocky builds for riscv64 too.
ROCKY_ARCHS_FROM_10 = ("aarch64", "ppc64le", "riscv64", "s390x", "x86_64")
HTML = [("Content-Type", "text/html;charset=UTF-8")]


def index_page(title, links):
    """A web server's directory listing; `links` is [(href, text)]."""
    rows = "".join(
        '<tr><td><a href="%s">%s</a></td><td align="right">2024-04-16 14:12</td></tr>\n'
        % (html.escape(href), html.escape(text, quote=False)) for href, text in links)
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">\n'
            "<html><head><title>Index of %s</title></head><body>\n"
            "<h1>Index of %s</h1>\n<table>\n%s</table>\n</body></html>\n"
            % (title, title, rows)).encode()


class ScrapedAddTest(WorldCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.hashes = {}  # torrent name -> info hash


    # --- the scripted world ----------------------------------------------

    def page(self, host, path, body):
        self.world.routes.add(path, Answer(200, headers=HTML, body=body), host=host)

    def serve_torrent(self, host, path, name):
        """Serves a small tracker-less torrent named `name` at `path`;
        returns (path, name) for the expectations."""
        out = os.path.join(self.files, name + ".torrent")
        # The data is nowhere on disk: the torrents stay incomplete.
        self.hashes[name] = torrent.make_torrent(out, name, name.encode() * 500)
        self.world.routes.add_file(path, out, host=host, headers=[
            ("Content-Type", "application/x-bittorrent")])
        return path, name

    # --- running and checking --------------------------------------------

    def add(self, word, release):
        return run(["add", "-distro", word, "-relver", release], self.world.binary_env())

    def held(self):
        """{name: info hash} of the daemon's torrents."""
        return {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}

    def page_requests(self):
        """The binary's own requests since the mark (the daemon's carry its
        own User-Agent)."""
        return [r for r in self.world.proxy.log.requests[self.mark:]
                if r.method == "GET" and r.header_values("User-Agent") == ["isoferry"]]

    def assertAdded(self, result, host, pages, entries):
        """Each torrent logged and held in order, and the proxy saw the
        pages, then the torrent files at exactly the composed addresses."""
        names = [name for _, name in entries]
        self.assertLog(result, 0, [name.encode() + b" added" for name in names])
        self.assertEqual(self.held(), {n: self.hashes[n] for n in names})
        self.assertEqual(self.world.fetched(self.mark),
                         [(host, p) for p in pages] + [(host, p) for p, _ in entries])

    # --- the variants ----------------------------------------------------

    def test_fedora_joins_link_texts_with_the_release_under_torrents(self):
        texts = ["Fedora-Workstation-Live-x86_64-40.torrent",
                 "Fedora-Workstation-Live-x86_64-39.torrent",
                 "Fedora-Server-dvd-x86_64-40.torrent",
                 "Fedora-40-x86_64-CHECKSUM",
                 "Fedora-Xfce-Live-x86_64-140.torrent"]
        self.page(FEDORA, "/", index_page("/", [("x", t) for t in texts]))
        accepted = {texts[0]: "Fedora-Workstation-Live-x86_64-40-1.14.iso",
                    texts[2]: "Fedora-Server-dvd-x86_64-40-1.14.iso",
                    texts[4]: "Fedora-Xfce-Live-x86_64-140-1.1.iso"}
        entries = [self.serve_torrent(FEDORA, "/torrents/" + t, name)
                   for t, name in accepted.items()]
        # Served too, so that taking it wrongly would show as one more add.
        self.serve_torrent(FEDORA, "/torrents/" + texts[1], "Fedora-Workstation-Live-x86_64-39")

        self.assertAdded(self.add("fedora", "40"), FEDORA, ["/"], entries)
        (request,) = self.page_requests()
        self.assertEqual(request.header_values("User-Agent"), ["isoferry"])
        self.assertEqual(request.header_values("Accept"), [])

    def rocky_pages(self, release, links):
        """Serves one page per architecture that `links` names, with a
        checksum and an image link beside the torrent links; returns the
        torrent entries in page order."""
        entries = []
        for arch in ROCKY_ARCHS_FROM_10:
            if arch not in links:
                continue
            page = "/pub/rocky/%s/isos/%s/" % (release, arch)
            texts = ["Rocky-%s-%s-dvd.iso" % (release, arch), "CHECKSUM"] + links[arch]
            self.page(ROCKY, page, index_page(page, [("../", "Parent Directory")] +
                                                    [("t%d" % i, t) for i, t in enumerate(texts)]))
            entries += [self.serve_torrent(ROCKY, page + "/" + t, t.replace(".torrent", ".iso"))
                        for t in links[arch]]
        return entries

    def test_rocky_reads_four_pages_on_one_connection_then_adds_in_order(self):
        entries = self.rocky_pages("9.3", {
            "aarch64": ["Rocky-9.3-aarch64-dvd.torrent", "Rocky-9.3-aarch64-minimal.torrent"],
            "ppc64le": ["Rocky-9.3-ppc64le-dvd.torrent"],
            "s390x": ["Rocky-9.3-s390x-dvd.torrent"],
            "x86_64": ["Rocky-9.3-x86_64-boot.torrent", "Rocky-9.3-x86_64-dvd.torrent"]})
        self.assertEqual(entries[2][0], "/pub/rocky/9.3/isos/ppc64le//Rocky-9.3-ppc64le-dvd.torrent")
        pages = ["/pub/rocky/9.3/isos/%s/" % a for a in ROCKY_ARCHS]

        self.assertAdded(self.add("rocky", "9.3"), ROCKY, pages, entries)
        # Every page is read before the first add, so the binary's tunnels
        # are the CONNECTs logged up to its last page request.
        log = self.world.proxy.log.requests[self.mark:]
        last_page = max(i for i, r in enumerate(log) if r.path == pages[-1])
        connects = [r for r in log[:last_page] if r.method == "CONNECT"]
        self.assertEqual([r.host for r in connects], [ROCKY])
        self.assertEqual({r.conn for r in self.page_requests()}, {connects[0].conn})

    def test_rocky_reads_the_riscv64_page_from_10_on(self):
        """Each release's riscv64 page is served, so reading it before 10
        would show as one more page and one more add."""
        for release, archs in (("9.10", ROCKY_ARCHS), ("10", ROCKY_ARCHS_FROM_10),
                               ("10.2", ROCKY_ARCHS_FROM_10)):
            with self.subTest(release=release):
                self.clear()
                entries = self.rocky_pages(release, {
                    arch: ["Rocky-%s-%s-dvd1.torrent" % (release, arch)]
                    for arch in ROCKY_ARCHS_FROM_10})
                pages = ["/pub/rocky/%s/isos/%s/" % (release, a) for a in archs]
                taken = [entry for entry in entries if entry[0].rsplit("/", 3)[1] in archs]
                self.assertAdded(self.add("rocky", release), ROCKY, pages, taken)

    def test_rocky_page_missing_ends_the_run_before_any_add(self):
        self.rocky_pages("9.2", {"aarch64": ["Rocky-9.2-aarch64-dvd.torrent"],
                                 "ppc64le": ["Rocky-9.2-ppc64le-dvd.torrent"],
                                 "x86_64": ["Rocky-9.2-x86_64-dvd.torrent"]})
        code, out, err = self.add("rocky", "9.2")  # its s390x page is a 404
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(fatal_messages(err), [b"Error: 404 404 Not Found"])
        self.assertEqual(self.held(), {})
        self.assertEqual(self.world.fetched(self.mark),
                         [(ROCKY, "/pub/rocky/9.2/isos/%s/" % a) for a in ROCKY_ARCHS[:3]])

    def test_kali_reads_the_current_directory_whatever_the_release(self):
        page = "/base-images/current"
        texts = ["kali-linux-2024.1-installer-amd64.iso",
                 "kali-linux-2024.1-installer-amd64.iso.torrent",
                 "SHA256SUMS",
                 "kali-linux-2024.1-live-arm64.iso.torrent"]
        self.page(KALI, page, index_page(page, [("../", "Parent Directory")] +
                                               [("k%d" % i, t) for i, t in enumerate(texts)]))
        entries = [self.serve_torrent(KALI, page + "/" + t, t[:-len(".torrent")])
                   for t in (texts[1], texts[3])]
        for release in ("2024.1", "1999.9"):
            with self.subTest(release=release):
                self.setUp()
                self.assertAdded(self.add("kali", release), KALI, [page], entries)

    def test_qubes_joins_with_two_slashes_and_drops_rc_texts(self):
        page = "/qubes/iso/"
        texts = ["Qubes-R4.2.0-rc5-x86_64.torrent", "Qubes-R4.1.2-x86_64.torrent",
                 "Qubes-R4.2.0-x86_64.iso", "Qubes-R4.2.0-x86_64.torrent"]
        self.page(QUBES, page, index_page(page, [("q%d" % i, t) for i, t in enumerate(texts)]))
        entries = [self.serve_torrent(QUBES, "/qubes/iso//" + texts[3], "Qubes-R4.2.0-x86_64.iso")]
        self.assertAdded(self.add("qubes", "R4.2.0"), QUBES, [page], entries)

    def test_page_without_a_matching_link_is_an_error(self):
        """A release whose page offers no torrent (published before its
        images) fails, naming the release and the page; nothing is added."""
        page = "/pub/NetBSD/NetBSD-10.0/images"
        texts = ["NetBSD-10.0-amd64.iso", "NetBSD-10.0-amd64.iso.TORRENT", "MD5", "SHA512"]
        self.page(NETBSD, page, index_page(page, [("n.torrent", t) for t in texts]))
        code, out, err = self.add("netbsd", "10.0")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err), [
            b"no torrent found for release 10.0 at https://cdn.netbsd.org" + page.encode()])
        self.assertEqual(self.held(), {})
        self.assertEqual(self.world.fetched(self.mark), [(NETBSD, page)])

    def test_redirected_page_is_joined_on_the_composed_address(self):
        composed, listing = "/direct///parrot/iso/6.0/", "/parrot/iso/6.0/"
        self.world.routes.add(composed, Answer(302, headers=[("Location", listing)]), host=PARROT)
        texts = ["Parrot-security-6.0_amd64.iso", "Parrot-security-6.0_amd64.iso.torrent",
                 "Parrot-home-6.0_amd64.iso.torrent", "signed-hashes.txt"]
        self.page(PARROT, listing, index_page(listing, [("p%d" % i, t) for i, t in enumerate(texts)]))
        # Only the composed spelling is served: a join on the redirect
        # target (/parrot/iso/6.0//...) would be a 404 for the daemon.
        entries = [self.serve_torrent(PARROT, composed + "/" + t, t[:-len(".torrent")])
                   for t in (texts[1], texts[2])]
        self.assertAdded(self.add("parrot", "6.0"), PARROT, [composed, listing], entries)
        self.assertEqual([r.path for r in self.page_requests()], [composed, listing])


if __name__ == "__main__":
    unittest.main()
