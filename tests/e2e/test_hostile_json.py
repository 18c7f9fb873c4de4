"""JSON made to overflow the stack, and a daemon's result text made to
rewrite the terminal, through the built binary.

The daemon is a scripted fake; the release feed is served through our proxy.
"""

import gzip
import sys
import time
import unittest

from e2e.harness import CaCase, log_messages
from e2e.test_add_lists import FEED_PATH, GITHUB_API
from e2e.test_faults import added, fake_daemon_env, run_measured
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

TOO_DEEP = b"the JSON document nests deeper than 64 levels"
ADD_FAILED = b"'torrent-add' rpc method failed: "
RUN_LIMIT = 30.0
PEAK_RSS_LIMIT_KIB = 256 * 1024
FIRST_DEBIAN = "debian-12.5.0-amd64-DVD-1.iso"


def nested(depth):
    return "[" * depth + "]" * depth


class RawAnswerWithTag(dict):
    """A fake daemon's step whose raw body is written once the request has
    come, so that it carries the request's own tag: the fake echoes tags only
    into bodies it encodes itself, and Python's encoder cannot nest this
    deep. Set .daemon to the fake before the request comes."""

    def __init__(self, make_body):
        super().__init__(raw_body="")
        self.make_body = make_body
        self.daemon = None

    def __getitem__(self, key):
        if key != "raw_body":
            return super().__getitem__(key)
        return self.make_body(self.daemon.requests[-1]["json"]["tag"])


class HostileJsonTest(CaCase):
    TMP_PREFIX = "isoferry-hostile-json-"

    def run_measured(self, label, args, env):
        started = time.monotonic()
        code, out, err, peak = run_measured(args, env, RUN_LIMIT)
        print("\n[figures] %s: rc %s after %.1f s, peak RSS %.0f MiB"
              % (label, code, time.monotonic() - started, peak / 1024), file=sys.stderr)
        self.assertIsNotNone(code, "still running after %.0f s" % RUN_LIMIT)
        self.assertLess(peak, PEAK_RSS_LIMIT_KIB)
        return code, out, err

    def test_daemon_answer_nested_a_million_deep(self):
        # Tag and result are right, so only the arguments can fail it.
        step = RawAnswerWithTag(lambda tag: '{"tag":%d,"result":"success","arguments":'
                                '{"torrent-added":%s}}' % (tag, nested(1_000_000)))
        with FakeDaemon([step]) as fake:
            step.daemon = fake
            code, out, err = self.run_measured(
                "daemon answer nested 1,000,000 deep (2 MB)",
                ["add", "-distro", "debian", "-relver", "12.5.0"], fake_daemon_env(fake.port))
            self.assertEqual(len(fake.requests), 1)
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err),
                         [ADD_FAILED + b"can't unmarshall request answer body: " + TOO_DEEP])

    def test_release_feed_nested_100000_deep(self):
        body = ('{"assets":[{"browser_download_url":%s}]}' % nested(100_000)).encode()
        routes = Routes()
        routes.add(FEED_PATH, Answer(200, headers=[("Content-Type", "application/json")],
                                     body=body, gzip=True), host=GITHUB_API)
        with FakeDaemon([added("nixos")]) as fake:
            proxy = InterceptProxy(self.ca, routes).start()
            self.addCleanup(proxy.stop)
            env = fake_daemon_env(fake.port)
            env.update(proxy.environment())
            code, out, err = self.run_measured(
                "release feed nested 100,000 deep (%d bytes gzipped)" % len(gzip.compress(body)),
                ["add", "-distro", "nixos", "-relver", "24.05"], env)
            self.assertEqual(fake.requests, [])
        self.assertEqual((code, out), (1, b""), err)
        feed = ("https://%s%s" % (GITHUB_API, FEED_PATH)).encode()
        self.assertEqual(log_messages(err), [b'Get "' + feed + b'": ' + TOO_DEEP])

    def test_daemon_result_text_is_shown_escaped(self):
        result = "bad \x1b[31mred\x1b]0;title\x07\n2099/01/01 00:00:00 forged \u202e \u00e9"
        with FakeDaemon([{"echo_tag": True, "body": {"result": result}}]) as fake:
            code, out, err = self.run_measured(
                "escaped result text", ["add", "-distro", "debian", "-relver", "12.5.0"],
                fake_daemon_env(fake.port))
        self.assertEqual((code, out), (1, b""), err)
        shown = (b"bad \\x1b[31mred\\x1b]0;title\\a\\n2099/01/01 00:00:00 forged \\u202e "
                 + "\u00e9".encode())
        self.assertEqual(log_messages(err), [
            ADD_FAILED + b"http request ok but payload does not indicate success: " + shown])


if __name__ == "__main__":
    unittest.main()
