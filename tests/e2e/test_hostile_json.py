"""JSON made to overflow the stack, a daemon's result text made to rewrite
the terminal, and torrent-get answers that are no listing or list more than
a daemon holds, through the built binary.

The daemon is a scripted fake; the release feed and follow's index page are
served through our proxy.
"""

import gzip
import io
import json
import subprocess
import sys
import time
import unittest

from e2e.harness import BINARY, PATH, CaCase, log_messages
from e2e.test_add_archlinux import ARCHLINUX, LIST_PATH, image, torrent_path
from e2e.test_add_lists import FEED_PATH, GITHUB_API
from e2e.test_faults import DEBIAN, added, fake_daemon_env, run_measured
from e2e.test_follow_faults import (ALMA_ADD_REQUESTS, ALMA_ADDS, ALMA_LATEST, ALMA_OLD,
                                    DEBIAN_OLD, LABELLED, OK, ROCKY_ADDS, ROCKY_LATEST,
                                    ROCKY_OLD, FollowFakeCase, added_lines, adds, entry)
from e2e.test_hostile_pages import sanitized
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

TOO_DEEP = b"the JSON document nests deeper than 64 levels"
ADD_FAILED = b"'torrent-add' rpc method failed: "
RUN_LIMIT = 30.0
PEAK_RSS_LIMIT_KIB = 256 * 1024
FIRST_DEBIAN = "debian-12.5.0-amd64-DVD-1.iso"
TAILS_OLD = "tails-amd64-6.9.img"
# Bodies as large as the 32 MiB bound on a daemon answer (and a page) lets
# through.
ANSWER_BOUND = 32 * 1024 * 1024
# A body within that bound read past member by member: the sanitizer's
# shadow and its quarantine of freed blocks add some 256 MiB to the peak,
# and it reads the body ten times slower. Built whole, the values take
# more than a GiB even without it.
PADDED_RSS_LIMIT_KIB = (1024 if sanitized(BINARY) else 256) * 1024
PADDED_RUN_LIMIT = 300.0 if sanitized(BINARY) else RUN_LIMIT


# The assets of an empty address that a feed within the 32 MiB bound holds.
ASSET = b'{"browser_download_url":""},'
MANY_ASSETS = ((32 << 20) - 100) // len(ASSET)


def many_assets():
    """gzip of a feed of MANY_ASSETS assets, each with an empty address."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb") as z:
        z.write(b'{"tag_name":"24.05","assets":[')
        block = ASSET * 10_000
        for _ in range(MANY_ASSETS // 10_000):
            z.write(block)
        z.write(ASSET * (MANY_ASSETS % 10_000 - 1) + ASSET[:-1] + b"]}")
    return out.getvalue()


def nested(depth):
    return "[" * depth + "]" * depth


def padded(before, after=""):
    """gzip of `before`, the text of a JSON object but its closing brace,
    with one member more that no reader asks for, then `after`: an array of
    as many empty objects as a body within the 32 MiB bound (of pages and
    daemon answers alike) has room for, some eleven million, a hundred bytes
    to spare. Built whole, each costs a hundred bytes. Compressed a block at
    a time, the text is never held whole here."""
    head = (before + ("" if before.endswith("{") else ",") + '"padding":[').encode()
    tail = ("{}]}" + after).encode()
    count = (ANSWER_BOUND - len(head) - len(tail) - 100) // len("{},")
    block = 1 << 16
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0) as packed:
        packed.write(head)
        for done in range(0, count, block):
            packed.write(b"{}," * min(block, count - done))
        packed.write(tail)
    return out.getvalue()


def sent_of(request):
    """(method, the torrent's address or None) of a request in either dialect."""
    params = request.get("arguments", request.get("params")) or {}
    return request["method"], params.get("filename")


class RawAnswerWithTag(dict):
    """A fake daemon's step whose raw body (or, with member "raw_bytes", its
    bytes) is written once the request has come, so that it carries the
    request's own tag (or JSON-RPC id): the fake echoes tags only into bodies
    it encodes itself, and Python's encoder cannot nest this deep. Set
    .daemon to the fake before the request comes."""

    def __init__(self, make_body, member="raw_body", **step):
        super().__init__({member: ""}, **step)
        self.member = member
        self.make_body = make_body
        self.daemon = None

    def __getitem__(self, key):
        if key != self.member:
            return super().__getitem__(key)
        request = self.daemon.requests[-1]["json"]
        return self.make_body(request["id"] if "id" in request else request["tag"])


class HostileJsonTest(CaCase):
    TMP_PREFIX = "isoferry-hostile-json-"

    def run_measured(self, label, args, env, time_limit=RUN_LIMIT, peak_limit=PEAK_RSS_LIMIT_KIB):
        started = time.monotonic()
        code, out, err, peak = run_measured(args, env, time_limit)
        print("\n[figures] %s: rc %s after %.1f s, peak RSS %.0f MiB"
              % (label, code, time.monotonic() - started, peak / 1024), file=sys.stderr)
        self.assertIsNotNone(code, "still running after %.0f s" % time_limit)
        self.assertLess(peak, peak_limit)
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

    def served(self, routes, fake):
        """The environment of a run against `fake` whose pages are `routes`."""
        proxy = InterceptProxy(self.ca, routes).start()
        self.addCleanup(proxy.stop)
        env = fake_daemon_env(fake.port)
        env.update(proxy.environment())
        return env

    def test_a_member_no_reader_asks_for_is_read_past(self):
        arch = json.dumps({"releases": [{"version": "2025.11.01", "magnet_uri": None,
                                         "torrent_url": torrent_path("2025.11.01")}],
                           "latest_version": "2025.11.01"})
        feed = json.dumps({"tag_name": "24.05", "assets": [
            {"name": "nixos.torrent", "browser_download_url": "https://github.com/nixos.torrent"}]})
        success = '{"tag":%d,"result":"success","arguments":{'
        refused = ('{"jsonrpc":"2.0","id":%d,"error":{"code":4,"message":"refused",'
                   '"data":{"error_string":"duplicate torrent"')
        gzipped = [("Content-Encoding", "gzip")]

        def padded_answer(before, after):
            return RawAnswerWithTag(lambda tag: padded(before % tag, after), "raw_bytes",
                                    headers=gzipped)
        debian = ["https://cdimage.debian.org" + path for path, _ in DEBIAN]
        # (label, the command, its settings, its pages, the daemon's steps, the
        # methods and torrents it sends, its exit status and log)
        cases = [
            ("release list", ["add", "-distro", "archlinux", "-relver", "latest"], {},
             [(ARCHLINUX, LIST_PATH, padded(arch[:-1]))], [added(image("2025.11.01"))],
             [("torrent-add", "https://%s%s" % (ARCHLINUX, torrent_path("2025.11.01")))],
             0, [b"archlinux: latest release is 2025.11.01",
                 image("2025.11.01").encode() + b" added"]),
            ("release feed", ["add", "-distro", "nixos", "-relver", "24.05"], {},
             [(GITHUB_API, FEED_PATH, padded(feed[:-1]))], [added("nixos-24.05.iso")],
             [("torrent-add", "https://github.com/nixos.torrent")], 0, [b"nixos-24.05.iso added"]),
            ("torrent-add answer", ["add", "-distro", "debian", "-relver", "12.5.0"], {}, [],
             [padded_answer(success + '"torrent-added":{"name":"%s"}' % DEBIAN[0][1], "}")]
             + [added(name) for _, name in DEBIAN[1:]],
             [("torrent-add", address) for address in debian], 0,
             [name.encode() + b" added" for _, name in DEBIAN]),
            ("torrent-remove answer", ["remove", "-distro", "debian"], {}, [],
             [answer(arguments={"torrents": [entry(DEBIAN_OLD, 1)]}), padded_answer(success, "}")],
             [("torrent-get", None), ("torrent-remove", None)], 0,
             [DEBIAN_OLD.encode() + b" removed"]),
            ("JSON-RPC error", ["add", "-distro", "debian", "-relver", "12.5.0"],
             {"TX_RPC_PROTOCOL": "jsonrpc"}, [], [padded_answer(refused, "}}")],
             [("torrent_add", debian[0])], 1,
             [ADD_FAILED + b"http request ok but payload does not indicate success: "
              b"duplicate torrent"]),
            # As many assets of an empty address as the bound has room for:
            # each is counted past the first that tell there are too many.
            ("release feed of a million addresses", ["add", "-distro", "nixos", "-relver", "24.05"],
             {}, [(GITHUB_API, FEED_PATH, many_assets())], [], [], 1,
             [b"too many torrents at https://%s%s: %d, more than 1024"
              % (GITHUB_API.encode(), FEED_PATH.encode(), MANY_ASSETS)]),
        ]
        for label, args, settings, pages, steps, sent, status, log in cases:
            with self.subTest(label):
                routes = Routes()
                for host, path, body in pages:
                    routes.add(path, Answer(200, headers=[("Content-Type", "application/json")]
                                            + gzipped, body=body), host=host)
                with FakeDaemon(steps) as fake:
                    for step in steps:
                        if isinstance(step, RawAnswerWithTag):
                            step.daemon = fake
                    env = self.served(routes, fake)
                    env.update(settings)
                    code, out, err = self.run_measured(label, args, env, PADDED_RUN_LIMIT,
                                                       PADDED_RSS_LIMIT_KIB)
                    self.assertEqual([sent_of(r["json"]) for r in fake.requests], sent)
                self.assertEqual((code, out), (status, b""), err)
                self.assertEqual(log_messages(err), log)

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


def run_bounded(args, env, address_space=ADDRESS_SPACE_LIMIT):
    """(rc, stdout, stderr) of one run, under `address_space` unless the
    binary is sanitized."""
    limit = [] if sanitized(BINARY) else ["prlimit", "--as=%d" % address_space, "--"]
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


# What of a torrent's name is shown.
SHOWN_BYTES = 4096
# The address space of a run whose listing holds a name of long_name(): the
# answer it reads, with room to spare, and nothing in proportion to the name
# shown.
LONG_NAME_ADDRESS_SPACE = 256 * 1024 * 1024


def long_name(opening):
    """A name as long as the bound on an answer lets through, of DEL after
    `opening`: shown whole, each of its bytes would be four of escape, a line
    of 124 MiB."""
    return opening + "\x7f" * (31 * 1024 * 1024)


def shown(name):
    """What of a name of long_name() is shown: its first bytes, escaped, and
    how many more it has."""
    return (name[:SHOWN_BYTES].encode().replace(b"\x7f", b"\\x7f")
            + b"...[%d more bytes]" % (len(name) - SHOWN_BYTES))


class LongNameTest(FollowFakeCase):
    """A daemon that lists a torrent whose name fills its answer: wherever
    the name is shown, its first bytes are, escaped, and then how many were
    left out."""

    TMP_PREFIX = "isoferry-long-name-"

    def run_against(self, args, steps):
        """(rc, stdout, stderr) of one run under LONG_NAME_ADDRESS_SPACE, and
        the methods the fake daemon was asked."""
        with FakeDaemon(steps) as fake:
            for step in steps:
                if isinstance(step, RawAnswerWithTag):
                    step.daemon = fake
            env = fake_daemon_env(fake.port)
            env.update(self.proxy.environment())
            result = run_bounded(args, env, LONG_NAME_ADDRESS_SPACE)
            return result, self.methods(fake.requests)

    @staticmethod
    def listing(*entries):
        return tagged_listing(",".join(json.dumps(e, ensure_ascii=False) for e in entries))

    def test_status_shows_the_name_shortened(self):
        name = long_name(TAILS_OLD)
        for args in [["-distro", "tails"], ["-json", "-distro", "tails"]]:
            with self.subTest(args=args):
                # The torrent's one folder is the daemon's own: no folder column.
                own_folder = {"echo_tag": True, "body": {"result": "success", "arguments": {
                    "download-dir": entry(name, 1)["downloadDir"]}}}
                (code, out, err), methods = self.run_against(
                    ["status", *args], [self.listing(entry(name, 1)), own_folder])
                self.assertEqual((code, err, methods), (0, b"", ["torrent-get", "session-get"]))
                if "-json" not in args:
                    self.assertIn(b"  " + shown(name) + b"\n", out)
                    continue
                listed = json.loads(out)["distributions"][0]["torrent_list"]
                self.assertEqual([t["name"] for t in listed],
                                 [name[:SHOWN_BYTES] + "...[%d more bytes]"
                                  % (len(name) - SHOWN_BYTES)])

    def test_removal_and_retirement_log_the_name_shortened(self):
        tails, rocky = long_name(TAILS_OLD), long_name(ROCKY_OLD + "-")
        new = entry(ROCKY_ADDS[0][1])
        following = ["torrent-add"] * len(ROCKY_ADDS) + ["torrent-set", "torrent-get"]
        # (command, the daemon's answers, the log, the methods asked)
        cases = [
            (["remove", "-distro", "tails"], [self.listing(entry(tails, 1)), OK],
             [shown(tails) + b" removed"], ["torrent-get", "torrent-remove"]),
            (["follow", "-distro", "rocky", "-now"],
             adds(ROCKY_ADDS) + [LABELLED, self.listing(new, entry(rocky, 1)), OK],
             [ROCKY_LATEST] + added_lines(ROCKY_ADDS) + [shown(rocky) + b" removed"],
             following + ["torrent-remove"]),
            (["follow", "-distro", "rocky"],
             adds(ROCKY_ADDS) + [LABELLED, self.listing(new, entry(rocky, 1))],
             [ROCKY_LATEST] + added_lines(ROCKY_ADDS)
             + [shown(rocky) + b" kept until 9.5 is complete"], following),
        ]
        for args, steps, messages, asked in cases:
            with self.subTest(args=args):
                result, methods = self.run_against(args, steps)
                self.assertLog(result, 0, messages)
                self.assertEqual(methods, asked)

if __name__ == "__main__":
    unittest.main()
