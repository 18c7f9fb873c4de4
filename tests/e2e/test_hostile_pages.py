"""Index pages made to crash the HTML parser or take the machine's memory,
through the built binary.

Each page is a few kilobytes gzipped and is served for Fedora 40 through our
proxy; the daemon is a fake that would answer any add, so a request reaching
it shows. Whatever the markup, the run ends by itself, in bounded memory:
either the page parses within its budget (and, having no link, the run ends
with the error that no torrent was found), or the run ends with an error
naming the page and the bound, and nothing is added.
"""

import gzip
import sys
import time
import unittest

from e2e.harness import BINARY, CaCase, log_messages
from e2e.test_add_scraped import FEDORA, ROCKY, ROCKY_ARCHS
from e2e.test_faults import added, fake_daemon_env, run_measured
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

PAGE = b'Get "https://torrent.fedoraproject.org": '
OVER_MEMORY = PAGE + b"the page needs more than 256 MiB to parse"
OVER_TIME = PAGE + b"the page takes longer than 10 s to parse"
NO_TORRENT = b"no torrent found for release 40 at https://torrent.fedoraproject.org"
RUN_LIMIT = 60.0  # the parse budget is 10 s; a run past this is a hang


def sanitized(binary):
    """Whether the binary was built with AddressSanitizer, whose redzones,
    shadow and quarantine add to every block."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


# The parse budget is 256 MiB of live blocks; the allocator's own overhead
# and the page itself come on top (and the sanitizer's, in that build).
PEAK_RSS_LIMIT_KIB = (1536 if sanitized(BINARY) else 512) * 1024


def open_formatting(paragraphs):
    """A paragraph, 250 distinct open <b> (identical ones would be merged),
    then paragraphs, each of which reopens all 250."""
    bold = b"".join(b"<b id=%d>" % i for i in range(250))
    return b"<p>" + bold + b"<p>x" * paragraphs


# (label, page, error: NO_TORRENT for a page that parses)
HOSTILE = [
    # Inside svg, table cells nest like any element: a tree a million deep,
    # whose recursive free once overflowed the stack.
    # The tree fits the budget and is dropped whole.
    ("svg, then a million <td>", b"<svg>" + b"<td>" * 1_000_000, NO_TORRENT),
    # optgroup nests in the body.
    ("a million <optgroup>", b"<optgroup>" * 1_000_000, NO_TORRENT),
    # 5 million nodes from 80 KB once took 1.9 GB, at 60,000 paragraphs a
    # crash.
    ("250 <b>, then 20,000 <p>x", open_formatting(20_000), OVER_MEMORY),
    ("250 <b>, then 60,000 <p>x", open_formatting(60_000), OVER_MEMORY),
    # Each <rt> looks down the whole stack: 74 s, quadratic, until the
    # nesting cap counted <rt> outside <ruby>.
    ("100,000 <rt>", b"<rt>" * 100_000, NO_TORRENT),
    # Each character of text after <b> looks down the whole stack of open
    # elements, allocating nothing: 193 s and 234 s once, 50 minutes at the
    # body bound. The cap now sees the piles (a quote inside an unquoted
    # value once hid the spans from it).
    ("a quote, 200,000 <span>, <b>, 2 MiB of text", b'<x a=b">' + b"<span>" * 200_000 + b"<b>"
     + b"x" * (2 << 20), NO_TORRENT),
    ("40,000 <rt>, <b>, 2 MiB of text", b"<rt>" * 40_000 + b"<b>" + b"x" * (2 << 20),
     NO_TORRENT),
    # An end tag that closes nothing leaves its span open, which the cap
    # takes as closing it: the pile is not cut, and the text would take the
    # parser minutes. The time bound holds whatever the parser does.
    ("5,000 <span></q>, <b>, 31 MiB of text", b"<span></q>" * 5_000 + b"<b>" + b"x" * (31 << 20),
     OVER_TIME),
    # The nesting cap, before the parse and outside its bound, once looked
    # for both ends of each comment through the rest of the page: 89 s.
    ("2,000 <!---->, 8 MiB of -", b"<!---->" * 2_000 + b"-" * (8 << 20), NO_TORRENT),
]


class HostilePageTest(CaCase):
    TMP_PREFIX = "isoferry-hostile-pages-"

    def run_page(self, body):
        """(rc, stdout, stderr, seconds, peak RSS KiB, daemon requests) of add
        for Fedora 40 with `body` as its page, sent gzipped."""
        return self.run_add(["fedora", "40"], [(FEDORA, "/", body)])

    def run_add(self, words, pages):
        """run_page for add -distro WORD -relver RELEASE with `pages`, a list
        of (host, path, body)."""
        routes = Routes()
        for host, path, body in pages:
            routes.add(path, Answer(200, headers=[("Content-Type", "text/html")], body=body,
                                    gzip=True), host=host)
        with FakeDaemon([added("Fedora-Workstation-Live-x86_64-40.torrent")]) as fake:
            proxy = InterceptProxy(self.ca, routes).start()
            try:
                env = fake_daemon_env(fake.port)
                env.update(proxy.environment())
                started = time.monotonic()
                code, out, err, peak = run_measured(
                    ["add", "-distro", words[0], "-relver", words[1]], env, RUN_LIMIT)
                elapsed = time.monotonic() - started
            finally:
                proxy.stop()
            return code, out, err, elapsed, peak, fake.requests

    def test_hostile_markup_ends_the_run_within_its_bounds(self):
        for label, body, error in HOSTILE:
            with self.subTest(label):
                code, out, err, elapsed, peak, requests = self.run_page(body)
                print("\n[figures] %s (%d bytes gzipped): rc %s after %.1f s, peak RSS %.0f MiB"
                      % (label, len(gzip.compress(body)), code, elapsed, peak / 1024),
                      file=sys.stderr)
                self.assertIsNotNone(code, "still running after %.0f s" % RUN_LIMIT)
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [error])
                self.assertEqual(requests, [])
                self.assertLess(peak, PEAK_RSS_LIMIT_KIB)

    def test_the_pages_of_one_run_share_the_budget(self):
        """Rocky reads its four pages before it adds anything. Each holds
        4,300 links nested around one 60 KB text holding "torrent" (under
        200 bytes gzipped): 258 MB of link texts, within the budget for one
        page; kept from four, they once took 1 GB. The texts of the first
        page stay spent for the second, and an address that long is never
        kept."""
        page = (b"<svg>" + b"<a></q>" * 4_300 + b"torrent" + b"x" * 60_000)
        pages = [(ROCKY, "/pub/rocky/9.5/isos/%s/" % arch, page) for arch in ROCKY_ARCHS]
        code, out, err, elapsed, peak, requests = self.run_add(["rocky", "9.5"], pages)
        print("\n[figures] Rocky, four pages (%d bytes gzipped each): rc %s after %.1f s, "
              "peak RSS %.0f MiB" % (len(gzip.compress(page)), code, elapsed, peak / 1024),
              file=sys.stderr)
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err), [
            b'Get "https://download.rockylinux.org/pub/rocky/9.5/isos/ppc64le/": '
            b"the page needs more than 256 MiB to parse"])
        self.assertEqual(requests, [])
        self.assertLess(peak, PEAK_RSS_LIMIT_KIB)


if __name__ == "__main__":
    unittest.main()
