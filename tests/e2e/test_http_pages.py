"""Page fetches and their redirects, through the built binary.

add for Fedora 40, whose index page the suite's proxy serves; the daemon is
a fake that answers every add. Covered: an https page that redirects to
http (refused, nothing fetched from it), redirects whose body arrives after
their header block (followed by their own Location), and outside text in
messages (reason phrases, redirect targets) shown escaped.
"""

import unittest

from e2e.harness import CaCase, fatal_messages, run
from e2e.test_add_scraped import FEDORA
from e2e.test_faults import added, fake_daemon_env
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

FEDORA_NAME = "Fedora-Server-dvd-x86_64-40"
LINK_PAGE = Answer(200, headers=[("Content-Type", "text/html")],
                   body=b"<a>%s.torrent</a>" % FEDORA_NAME.encode())


class PageCase(CaCase):
    TMP_PREFIX = "isoferry-pages-"

    def setUp(self):
        self.routes = Routes()
        self.proxy = InterceptProxy(self.ca, self.routes).start()
        self.addCleanup(self.proxy.stop)
        self.fake = FakeDaemon([added(FEDORA_NAME)])
        self.addCleanup(self.fake.close)

    def add(self):
        env = fake_daemon_env(self.fake.port)
        env.update(self.proxy.environment())
        return run(["add", "-distro", "fedora", "-relver", "40"], env)

    def requests(self):
        """(method, host, path) of every request the proxy saw."""
        return [(r.method, r.host, r.path) for r in self.proxy.log.requests]

    def assertFatal(self, result, message):
        code, out, err = result
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(fatal_messages(err), [message])
        self.assertEqual(self.fake.requests, [])


class DowngradeTest(PageCase):
    def test_redirect_from_https_to_http_is_refused(self):
        cases = [
            ("http://%s/" % FEDORA, b"http://%s/" % FEDORA.encode()),
            ("HTTP://%s:80/x?y=1" % FEDORA, b"http://%s:80/x?y=1" % FEDORA.encode()),
            ("http://u:s3cret@%s/x" % FEDORA, b"http://u:***@%s/x" % FEDORA.encode()),
        ]
        for location, shown in cases:
            with self.subTest(location=location):
                self.routes.add("/", Answer(301, headers=[("Location", location)]), host=FEDORA)
                before = len(self.proxy.log.requests)
                result = self.add()
                self.assertFatal(result, b'Error while making request: Get "' + shown +
                                 b'": refused redirect from https to http')
                self.assertNotIn(b"s3cret", result[2])
                # Only the https page itself; no plain request to the proxy.
                self.assertEqual(self.requests()[before:],
                                 [("CONNECT", FEDORA, FEDORA + ":443"), ("GET", FEDORA, "/")])

    def test_https_to_https_is_still_followed(self):
        self.routes.add("/", Answer(302, headers=[("Location", "https://mirror.test/f/")]),
                        host=FEDORA)
        self.routes.add("/f/", LINK_PAGE, host="mirror.test")
        self.assertLog(self.add(), 0, [FEDORA_NAME.encode() + b" added"])


class RedirectInPiecesTest(PageCase):
    """The redirect's status line and fields in one write, its body in a
    later one: before, the run ended with `Error: 302 302 Found`."""

    def test_redirect_body_apart_is_followed_by_its_location(self):
        cases = [
            (302, "/a/../landing/./?x=1", "/landing/?x=1", {}),
            (301, "landing/", "/landing/", {"partial_then_stall": (0, 0.3)}),
            (307, "//%s/landing/" % FEDORA, "/landing/", {}),
            (308, "https://%s/landing/?q" % FEDORA, "/landing/?q", {}),
            (303, "/landing/", "/landing/", {"chunked": True}),
        ]
        self.routes.add("/landing/", LINK_PAGE, host=FEDORA)
        for status, location, landed, options in cases:
            with self.subTest(status=status, location=location):
                self.routes.add("/", Answer(status, headers=[("Location", location)],
                                            body=b"<p>moved</p>" * 50, body_apart=True,
                                            **options), host=FEDORA)
                before = len(self.proxy.log.requests)
                self.assertLog(self.add(), 0, [FEDORA_NAME.encode() + b" added"])
                gets = [p for m, _, p in self.requests()[before:] if m == "GET"]
                self.assertEqual(gets, ["/", landed])


class OutsideTextTest(PageCase):
    def test_reason_phrase_is_escaped(self):
        # An OSC title sequence, a C1 control and a newline-free forged line.
        self.routes.add("/", Answer(404, reason="Gone\x1b]0;owned\x07 \x85 \x1b[31mred"),
                        host=FEDORA)
        self.assertFatal(self.add(), b"Error: 404 404 Gone\\x1b]0;owned\\a \\x85 \\x1b[31mred")

    def test_redirect_target_is_escaped(self):
        self.routes.add("/", Answer(302, headers=[("Location", "https://[::1/\x1b[2J\x07")]),
                        host=FEDORA)
        self.assertFatal(self.add(), b'Error while making request: Get "https://[::1/\\x1b[2J\\a":'
                                     b" the redirect target could not be parsed: Bad path")


if __name__ == "__main__":
    unittest.main()
