"""Size bounds of bodies read whole, through the built binary.

An index page that never ends and a daemon answer that unpacks from 255 KB
to 256 MiB: each run ends by itself with the error that names the address
and the bound, uses nothing of the body, and stays small in memory. (The
total time limit of a page fetch, five minutes, is too long to wait for
here; tests/common/get_response_test.cpp runs it shortened.)
"""

import os
import sys
import tempfile
import time
import unittest

from e2e.harness import BinaryCase, log_messages
from e2e.test_add_scraped import FEDORA
from e2e.test_faults import fake_daemon_env, run_measured
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

RUN_LIMIT = 60.0  # seconds; each run should end within a few
PEAK_RSS_LIMIT_KIB = 256 * 1024  # the bound is 32 MiB; a copy or two of it, no more
GZIP_PADDING = 256 * 1024 * 1024


class BoundsTest(BinaryCase):
    def assertEndsSmall(self, label, result, started):
        code, out, err, peak_kib = result
        elapsed = time.monotonic() - started
        print("\n[figures] %s: rc %s after %.1f s, peak RSS %.0f MiB"
              % (label, code, elapsed, peak_kib / 1024), file=sys.stderr)
        self.assertIsNotNone(code, "still running after %.0f s" % RUN_LIMIT)
        self.assertLess(peak_kib, PEAK_RSS_LIMIT_KIB)
        return code, out, err

    def test_endless_index_page_stops_at_the_size_bound(self):
        with tempfile.TemporaryDirectory(prefix="isoferry-bounds-") as tmp:
            routes = Routes().add("/", Answer(200, headers=[("Content-Type", "text/html")],
                                              body=b"<p>x" * 4096, endless=True), host=FEDORA)
            with InterceptProxy(TestCA(os.path.join(tmp, "ca")), routes) as proxy, \
                    FakeDaemon([{"status": 500}]) as fake:
                env = fake_daemon_env(fake.port)
                env.update(proxy.environment())
                started = time.monotonic()
                result = run_measured(["add", "-distro", "fedora", "-relver", "40"], env,
                                      RUN_LIMIT)
                code, out, err = self.assertEndsSmall("endless <p>x page", result, started)
                self.assertEqual((code, out), (1, b""), err)
                self.assertEqual(log_messages(err), [
                    b'Get "https://torrent.fedoraproject.org": the page is larger than 32 MiB'])
                self.assertEqual(fake.requests, [])

    def test_daemon_answer_that_unpacks_past_the_bound(self):
        step = {"echo_tag": True, "body": {"result": "success", "arguments": {"torrents": []}},
                "gzip_padding": GZIP_PADDING}
        with FakeDaemon([step]) as fake:
            started = time.monotonic()
            result = run_measured(["remove", "-distro", "debian"], fake_daemon_env(fake.port),
                                  RUN_LIMIT)
            code, out, err = self.assertEndsSmall("255 KB gzip answer of 256 MiB", result,
                                                  started)
            self.assertEqual((code, out), (1, b""), err)
            self.assertEqual(log_messages(err), [
                b"'torrent-get' rpc method failed: request error: "
                b'Post "http://127.0.0.1:%d/transmission/rpc": the answer is larger than 32 MiB'
                % fake.port])
            # Nothing of the answer is used: no removal follows.
            self.assertEqual([r["json"]["method"] for r in fake.requests], ["torrent-get"])

    def test_daemon_answer_within_the_bound_is_read(self):
        # The same answer, padded to 16 MiB, is an ordinary empty listing.
        step = {"echo_tag": True, "body": {"result": "success", "arguments": {"torrents": []}},
                "gzip_padding": 16 * 1024 * 1024}
        with FakeDaemon([step]) as fake:
            started = time.monotonic()
            result = run_measured(["remove", "-distro", "debian"], fake_daemon_env(fake.port),
                                  RUN_LIMIT)
            self.assertEqual(self.assertEndsSmall("16 MiB answer", result, started),
                             (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
