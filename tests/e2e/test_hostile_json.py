"""JSON made to overflow the stack, a daemon's result text made to rewrite
the terminal, and torrent-get answers that are no listing or list more than
a daemon holds, through the built binary.

The daemon is a scripted fake; the release feed and follow's index page are
served through our proxy.
"""

import gzip
import subprocess
import sys
import time
import unittest

from e2e.harness import BINARY, PATH, CaCase, log_messages
from e2e.test_add_lists import FEED_PATH, GITHUB_API
from e2e.test_faults import added, fake_daemon_env, run_measured
from e2e.test_follow_faults import (ALMA_ADD_REQUESTS, ALMA_ADDS, ALMA_LATEST, ALMA_OLD,
                                    DEBIAN_OLD, LABELLED, OK, FollowFakeCase, added_lines, adds,
                                    entry)
from e2e.test_hostile_pages import sanitized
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


GET_FAILED = b"'torrent-get' rpc method failed: "
NO_LISTING = GET_FAILED + b"can't unmarshall request answer body: "
TOO_MANY = GET_FAILED + b"the answer lists more than 100000 torrents"
# What a lenient reader would find in the answers below: a torrent that
# remove -distro debian and follow -distro almalinux -now would both remove.
HELD = [entry(ALMA_OLD, 1), entry(DEBIAN_OLD, 1)]
# Bodies as large as the 32 MiB bound on a daemon answer lets through.
ANSWER_BOUND = 32 * 1024 * 1024
# The address space the binary may take where no sanitizer reserves its own
# terabytes: a run that builds a record per entry of eleven million takes
# gigabytes.
ADDRESS_SPACE_LIMIT = 1024 * 1024 * 1024


def answer(**members):
    """A torrent-get answer that passes the protocol's checks, with `members`
    as they are, whatever form was asked."""
    return {"echo_tag": True, "objects": True, "body": {"result": "success", **members}}


# (label, the daemon's answer, why it is no listing). Each was read as an
# empty daemon: status 0 with no torrents, nothing for remove or follow.
# Where a why is a pair, the first is remove's, which asks for objects, and
# the second that of status and follow, which ask for the table.
MALFORMED_LISTINGS = [
    ("arguments a list", answer(arguments=[{"torrents": HELD}]),
     b'"arguments" is array, not an object'),
    ("arguments a text", answer(arguments="torrents"), b'"arguments" is string, not an object'),
    ("arguments null", answer(arguments=None), b'"arguments" is null, not an object'),
    ("arguments missing", answer(), b'the answer has no "arguments"'),
    ("torrents missing", answer(arguments={"removed": HELD}), b'"arguments" has no "torrents"'),
    ("torrents null", answer(arguments={"torrents": None}), b'"torrents" is null, not an array'),
    ("torrents an object", answer(arguments={"torrents": {"1": HELD[1]}}),
     b'"torrents" is object, not an array'),
    ("an entry a number", answer(arguments={"torrents": HELD + [5]}),
     b'entry 3 of "torrents" is number, not an object'),
    ("an entry a text", answer(arguments={"torrents": [DEBIAN_OLD] + HELD}),
     (b'entry 1 of "torrents" is string, not an object',
      b'row 1 of "torrents" is string, not an array')),
    ("an entry a list", answer(arguments={"torrents": [HELD]}),
     (b'entry 1 of "torrents" is array, not an object',
      b'the key row of "torrents" holds object at column 1, not a field name')),
    # A table whose first row is no row of names.
    ("a table without its names", answer(arguments={"torrents": [["tails", 1], ["debian", 1]]}),
     (b'entry 1 of "torrents" is array, not an object',
      b'the key row of "torrents" names a field that was not asked at column 1')),
    ("an entry null", answer(arguments={"torrents": [HELD[0], None, HELD[1]]}),
     b'entry 2 of "torrents" is null, not an object'),
]


def empty_entries(count, entry="{}"):
    """The torrents text of `count` empty objects (or `entry`s)."""
    return ",".join([entry] * count)


def bound_filling_entries(entry="{}"):
    """As many empty objects (or `entry`s) as fit in an answer within the
    bound: 32 KiB of gzip."""
    room = ANSWER_BOUND - len(listing_body(2 ** 63, ""))
    return empty_entries((room + 1) // (len(entry) + 1), entry)


def listing_body(tag, torrents):
    return '{"tag":%d,"result":"success","arguments":{"torrents":[%s]}}' % (tag, torrents)


def tagged_listing(torrents):
    """A listing step whose raw body, `torrents` inside, carries the request's
    tag, gzip-compressed as the binary's Accept-Encoding allows."""
    step = RawAnswerWithTag(lambda tag: listing_body(tag, torrents))
    step["gzip"] = True
    return step


def run_bounded(args, env):
    """(rc, stdout, stderr) of one run, under ADDRESS_SPACE_LIMIT unless the
    binary is sanitized."""
    limit = [] if sanitized(BINARY) else ["prlimit", "--as=%d" % ADDRESS_SPACE_LIMIT, "--"]
    done = subprocess.run(limit + [BINARY, *args], env={"PATH": PATH, **env},
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT)
    return done.returncode, done.stdout, done.stderr


class ListingTest(FollowFakeCase):
    """status, remove and follow -now against torrent-get answers that are no
    listing, or that list more torrents than a daemon holds: each ends on
    the error, status 1, with nothing removed."""

    TMP_PREFIX = "isoferry-hostile-listing-"

    def status(self, args, step):
        with FakeDaemon([step]) as fake:
            if isinstance(step, RawAnswerWithTag):
                step.daemon = fake
            result = run_bounded(["status", *args], fake_daemon_env(fake.port))
            self.assertEqual(self.methods(fake.requests), ["torrent-get"])
        return result

    def remove(self, step):
        with FakeDaemon([step, OK]) as fake:
            if isinstance(step, RawAnswerWithTag):
                step.daemon = fake
            result = run_bounded(["remove", "-distro", "debian"], fake_daemon_env(fake.port))
            self.assertEqual(self.methods(fake.requests), ["torrent-get"])
        return result

    def follow_now(self, step):
        """follow -distro almalinux -now: its four adds and their labels
        answered, then `step`."""
        with FakeDaemon(adds(ALMA_ADDS) + [LABELLED, step, OK]) as fake:
            if isinstance(step, RawAnswerWithTag):
                step.daemon = fake
            env = fake_daemon_env(fake.port)
            env.update(self.proxy.environment())
            result = run_bounded(["follow", "-distro", "almalinux", "-now"], env)
            self.assertEqual(self.methods(fake.requests),
                             ALMA_ADD_REQUESTS + ["torrent-set", "torrent-get"])
        return result

    def assertListingFails(self, step, error, follow_step=None, table_error=None):
        """`follow_step`, when given, is what follow gets instead of `step`:
        its listing asks for labels, which every torrent must carry.
        `table_error`, when given, is the error of status and follow, which
        ask for the table."""
        table_error = table_error or error
        for args in [[], ["-json"], ["-distro", "tails"], ["-json", "-distro", "debian"]]:
            with self.subTest(command="status", args=args):
                self.assertLog(self.status(args, step), 1, [table_error])
        with self.subTest(command="remove"):
            self.assertLog(self.remove(step), 1, [error])
        with self.subTest(command="follow -now"):
            self.assertLog(self.follow_now(follow_step or step), 1,
                           [ALMA_LATEST] + added_lines(ALMA_ADDS) + [table_error])

    def test_malformed_listings_are_errors(self):
        for label, step, reason in MALFORMED_LISTINGS:
            objects, table = reason if isinstance(reason, tuple) else (reason, reason)
            with self.subTest(label):
                self.assertListingFails(step, NO_LISTING + objects,
                                        table_error=NO_LISTING + table)

    def test_thirty_two_mib_of_empty_torrents(self):
        self.assertListingFails(tagged_listing(bound_filling_entries()), TOO_MANY,
                                follow_step=tagged_listing(bound_filling_entries('{"labels":[]}')))

    def test_listings_up_to_the_bound_are_read(self):
        code, out, err = self.status(["-json"], tagged_listing(empty_entries(100_000)))
        self.assertEqual((code, err), (0, b""), out)
        self.assertIn(b'"total": {\n    "torrents": 100000,', out)
        self.assertLog(self.status(["-json"], tagged_listing(empty_entries(100_001))), 1,
                       [TOO_MANY])


if __name__ == "__main__":
    unittest.main()
