"""follow against a scripted daemon: what it sends, and how it ends when the
daemon fails, refuses or answers something it cannot read.

The release indexes and pages are served through our intercepting proxy; the
fake daemon answers each request with the next step of its script, so the
exact requests show: one torrent-add per torrent, then ONE torrent-get and at
most one torrent-remove for the whole run. A failure of the daemon itself ends
the run at once; a refusal fails only the distribution it came in.
"""

import hashlib
import json
import unittest

from e2e.harness import CaCase, log_messages, run
from e2e.test_add_latest import DEBIAN, GITHUB_API, ROCKY, ROCKY_ARCHS, listing
from e2e.test_add_scraped import NETBSD
from e2e.test_faults import fake_daemon_env, request_error
from support.daemon import free_port
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

HTML = [("Content-Type", "text/html")]
ALMALINUX = "repo.almalinux.org"
ALMA_INDEX = "/almalinux/"
ROCKY_INDEX = "/pub/rocky/"
DEBIAN_INDEX = "/debian-cd/"
NIXOS_FEED = "/repos/AnimMouse/NixOS-ISO-Torrents/releases/latest"
ROCKY_PAGES = ["/pub/rocky/9.5/isos/%s/" % arch for arch in ROCKY_ARCHS]

# What each distribution adds of its newest release: (address, name).
ALMA_ADDS = [("https://%s/almalinux/9.3/isos/%s/AlmaLinux-9.3-%s.torrent" % (ALMALINUX, a, a),
              "AlmaLinux-9.3-%s" % a) for a in ("aarch64", "ppc64le", "s390x", "x86_64")]
ALMA_ADD_REQUESTS = ["torrent-add"] * len(ALMA_ADDS)
ROCKY_ADDS = [("https://%s/pub/rocky/9.5/isos/x86_64//Rocky-9.5-x86_64-minimal.torrent" % ROCKY,
               "Rocky-9.5-x86_64-minimal")]
DEBIAN_ADDS = [("https://%s/debian-cd/current//%s/bt-dvd/debian-12.5.0-%s-DVD-1.iso.torrent"
                % (DEBIAN, a, a), "debian-12.5.0-%s-DVD-1.iso" % a)
               for a in ("amd64", "arm64", "ppc64el", "s390x")]
NIXOS_SECRET = "s3cr3t-w0rd"
NIXOS_ASSET = ("https://fan:%s@github.com/AnimMouse/NixOS-ISO-Torrents/releases/download/24.05/"
               "gnome.torrent")

# Older releases the daemon holds, one for each distribution.
ALMA_OLD, ROCKY_OLD, DEBIAN_OLD = ("AlmaLinux-9.2-x86_64-dvd", "Rocky-9.4-x86_64-dvd",
                                   "debian-12.4.0-amd64-DVD-1.iso")

ALMA_LATEST = b"almalinux: latest release is 9.3"
ROCKY_LATEST = b"rocky: latest release is 9.5"
DEBIAN_LATEST = b"debian: latest release is 12.5.0"
ALMA_FETCHED = [(ALMALINUX, ALMA_INDEX)]
ROCKY_FETCHED = [(ROCKY, ROCKY_INDEX)] + [(ROCKY, page) for page in ROCKY_PAGES]
GET_FIELDS = ["id", "name", "hashString", "percentDone", "labels", "status", "error",
              "errorString", "leftUntilDone", "sizeWhenDone", "totalSize", "downloadDir"]
FOLLOW_LABEL = "isoferry"

FLAG_NAMES = [b"  -distro string", b"  -n", b"  -now", b"  -relver string"]


def hash_of(name):
    return hashlib.sha1(name.encode()).hexdigest()


def added(name):
    """The daemon's answer to a torrent-add: the torrent, with its hash."""
    return {"echo_tag": True, "body": {"result": "success", "arguments": {
        "torrent-added": {"id": 1, "name": name, "hashString": hash_of(name)}}}}


def refused(text):
    return {"echo_tag": True, "body": {"result": text}}


SIZE = 147456  # of a torrent's files, all wanted


def entry(name, done=0.0, labels=(), **state):
    """A listed torrent, seeding when `done` is 1, else downloading; `done`
    None leaves percentDone out; `state` sets other fields."""
    whole = done == 1
    listed = {"id": 1, "name": name, "hashString": hash_of(name), "labels": list(labels),
              "status": 6 if whole else 4, "error": 0, "errorString": "",
              "leftUntilDone": 0 if whole else SIZE // 2, "sizeWhenDone": SIZE,
              "totalSize": SIZE, "downloadDir": "/srv/torrents"}
    if done is not None:
        listed["percentDone"] = done
    listed.update(state)
    return listed


def listed(*entries):
    """A torrent-get answer."""
    return {"echo_tag": True,
            "body": {"result": "success", "arguments": {"torrents": list(entries)}}}


OK = {"echo_tag": True, "body": {"result": "success", "arguments": {}}}
# The daemon's answer to the torrent-set that labels what a distribution added.
LABELLED = OK


def label_request(pairs):
    """The arguments of the torrent-set that labels the torrents of `pairs`."""
    return {"ids": [hash_of(name) for _, name in pairs], "labels": [FOLLOW_LABEL]}


def adds(pairs):
    return [added(name) for _, name in pairs]


def added_lines(pairs):
    return [name.encode() + b" added" for _, name in pairs]


class FollowFakeCase(CaCase):
    """One proxy for the class, serving almalinux 9.3, rocky 9.5, debian 12.5.0
    and a nixos feed; a fresh fake daemon for each run."""

    TMP_PREFIX = "isoferry-follow-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.routes = Routes()
        cls.proxy = InterceptProxy(cls.ca, cls.routes).start()
        cls.addClassCleanup(cls.proxy.stop)
        cls.page(ALMALINUX, ALMA_INDEX, listing(ALMA_INDEX, ["9/", "9.2/", "9.3/"]))
        cls.page(ROCKY, ROCKY_INDEX, listing(ROCKY_INDEX, ["9/", "9.4/", "9.5/", "10.0-beta/"]))
        for arch, page in zip(ROCKY_ARCHS, ROCKY_PAGES):
            files = ["Rocky-9.5-%s-dvd.iso" % arch, "CHECKSUM"]
            if arch == "x86_64":
                files.append("Rocky-9.5-x86_64-minimal.torrent")
            cls.page(ROCKY, page, listing(page, files, cut=False))
        cls.page(DEBIAN, DEBIAN_INDEX, listing(DEBIAN_INDEX, ["12.4.0/", "12.5.0/", "current/"]))
        cls.page(GITHUB_API, NIXOS_FEED, json.dumps({
            "tag_name": "24.05.1234",
            "assets": [{"browser_download_url": NIXOS_ASSET % NIXOS_SECRET}]}).encode(),
            [("Content-Type", "application/json")])

    @classmethod
    def page(cls, host, path, body, content_type=HTML):
        cls.routes.add(path, Answer(200, headers=content_type, body=body), host=host)

    def follow(self, args, steps, port=None, **settings):
        """(rc, stdout, stderr), the requests the fake daemon got and the
        (host, path) the proxy served, for one run; `settings` override the
        TX_RPC_ ones. With `port`, no daemon listens: the run talks to that
        closed port."""
        mark = len(self.proxy.log.requests)
        with FakeDaemon(steps or [{}]) as fake:
            env = fake_daemon_env(port or fake.port, **settings)
            env.update(self.proxy.environment())  # pages go to the proxy, the daemon direct
            result = run(["follow", *args], env)
            requests = fake.requests
            self.connections = fake.connections
        fetched = [(r.host, r.path) for r in self.proxy.log.requests[mark:]
                   if r.method != "CONNECT"]
        return result, requests, fetched

    @staticmethod
    def methods(requests):
        return [(r["json"] or {}).get("method") for r in requests]

    @staticmethod
    def arguments(request):
        return request["json"]["arguments"]

    def assertMessages(self, result, rc, expected, open_ended=()):
        """Exit status and the whole log; a line of `open_ended` only opens the
        one logged (the cause after it is libcurl's or the daemon's)."""
        code, out, err = result
        self.assertEqual((code, out), (rc, b""), err)
        messages = log_messages(err)
        self.assertEqual(len(messages), len(expected), err)
        for line, want in zip(messages, expected):
            if want in open_ended:
                self.assertTrue(line.startswith(want) and len(line) > len(want), line)
            else:
                self.assertEqual(line, want)


class DaemonFailureTest(FollowFakeCase):
    def test_failure_of_the_daemon_ends_the_run_at_once(self):
        """No "NAME:" before the error, no next distribution, no listing."""
        unauthorized = b"'torrent-add' rpc method failed: HTTP error 401: Unauthorized"
        unreadable = b"'torrent-add' rpc method failed: can't unmarshall request answer body: "
        refused_port = free_port()
        # (label, steps or a closed port, the lines before the error, the
        # error, the torrent-adds sent, what the proxy served)
        cases = [
            ("401 on the first add", [{"status": 401}], [ALMA_LATEST], unauthorized, 1,
             ALMA_FETCHED),
            ("garbled answer", [{"raw_body": "<html>busy</html>"}], [ALMA_LATEST], unreadable, 1,
             ALMA_FETCHED),
            ("answer to another request", [dict(added(ALMA_ADDS[0][1]), tag_offset=1)],
             [ALMA_LATEST], b"'torrent-add' rpc method failed: "
             b"http request tag and answer payload tag do not match", 1, ALMA_FETCHED),
            ("session id going round",
             [{"status": 409, "headers": [["X-Transmission-Session-Id", "again"]]}],
             [ALMA_LATEST], b"'torrent-add' rpc method failed: "
             b"CSRF token invalid 2 times in a row: stopping to avoid infinite loop", 2,
             ALMA_FETCHED),
            ("connection refused", refused_port, [ALMA_LATEST],
             request_error("torrent-add", refused_port), 0, ALMA_FETCHED),
            # almalinux is done; the daemon fails on rocky's add.
            ("401 in the second distribution", adds(ALMA_ADDS) + [LABELLED, {"status": 401}],
             [ALMA_LATEST] + added_lines(ALMA_ADDS) + [ROCKY_LATEST], unauthorized,
             ALMA_ADD_REQUESTS + ["torrent-set", "torrent-add"], ALMA_FETCHED + ROCKY_FETCHED),
        ]
        for label, steps, before, error, sent, fetched in cases:
            with self.subTest(label):
                port = steps if isinstance(steps, int) else None
                result, requests, served = self.follow(
                    ["-distro", "almalinux,rocky,debian", "-now"], None if port else steps, port)
                self.assertMessages(result, 1, before + [error], open_ended=[
                    unreadable, request_error("torrent-add", port or 0)])
                self.assertEqual(self.methods(requests),
                                 sent if isinstance(sent, list) else ["torrent-add"] * sent)
                self.assertEqual(served, fetched)

    def test_listing_that_cannot_be_read_removes_nothing(self):
        """The torrent-get fails: the run ends on its error, with no removal
        even though -now asks to remove at once."""
        prefix = b"'torrent-get' rpc method failed: "
        unreadable = prefix + b"can't unmarshall request answer body: "
        cases = [
            ("garbled", {"raw_body": "torrents: none"}, unreadable),
            ("torrents not a list", {"echo_tag": True, "body": {
                "result": "success", "arguments": {"torrents": ALMA_OLD}}},
             unreadable + b'"torrents" is string, not an array'),
            ("HTTP 500", {"status": 500}, prefix + b"HTTP error 500: Internal Server Error"),
            ("refused", refused("busy"),
             prefix + b"http request ok but payload does not indicate success: busy"),
        ]
        for label, answer, error in cases:
            with self.subTest(label):
                result, requests, _ = self.follow(["-distro", "almalinux", "-now"],
                                                  adds(ALMA_ADDS) + [LABELLED, answer, OK])
                self.assertMessages(result, 1, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [error],
                                    open_ended=[unreadable])
                self.assertEqual(self.methods(requests),
                                 ALMA_ADD_REQUESTS + ["torrent-set", "torrent-get"])

    def test_failed_removal_logs_no_removal(self):
        """A torrent-remove that fails or is refused ends the run on its error,
        with no line claiming a removal."""
        prefix = b"'torrent-remove' rpc method failed: "
        cases = [({"status": 500}, prefix + b"HTTP error 500: Internal Server Error"),
                 (refused("busy"),
                  prefix + b"http request ok but payload does not indicate success: busy")]
        for answer, error in cases:
            with self.subTest(error=error):
                result, requests, _ = self.follow(
                    ["-distro", "almalinux", "-now"],
                    adds(ALMA_ADDS) + [LABELLED, listed(entry(ALMA_OLD, 1),
                                                         entry(ALMA_ADDS[0][1])), answer])
                self.assertMessages(result, 1, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [error])
                self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + [
                    "torrent-set", "torrent-get", "torrent-remove"])


class OneListingOneRemovalTest(FollowFakeCase):
    def test_refused_add_fails_its_distribution_only(self):
        """almalinux's add is refused, first or second: it retires nothing and
        the run fails naming it, after labelling what it added before the
        refusal; rocky after it adds, labels and retires."""
        refusal = (b"almalinux: 'torrent-add' rpc method failed: "
                   b"http request ok but payload does not indicate success: corrupt torrent file")
        listing = listed(entry(ALMA_OLD, 1), entry(ROCKY_OLD, 1), entry(ROCKY_ADDS[0][1]))
        # (label, almalinux's answers, what it added)
        cases = [("first add refused", [refused("corrupt torrent file")], []),
                 ("second add refused", [added(ALMA_ADDS[0][1]), refused("corrupt torrent file")],
                  ALMA_ADDS[:1])]
        for label, alma_steps, alma_added in cases:
            with self.subTest(label):
                result, requests, served = self.follow(
                    ["-distro", "almalinux,rocky", "-now"],
                    alma_steps + [LABELLED] * bool(alma_added) + adds(ROCKY_ADDS) + [
                        LABELLED, listing, OK])
                self.assertMessages(result, 1, [ALMA_LATEST] + added_lines(alma_added) + [
                    refusal, ROCKY_LATEST] + added_lines(ROCKY_ADDS) + [
                    ROCKY_OLD.encode() + b" removed", b"failed to follow almalinux"])
                self.assertEqual(self.methods(requests), ["torrent-add"] * len(alma_steps) + [
                    "torrent-set"] * bool(alma_added) + [
                    "torrent-add", "torrent-set", "torrent-get", "torrent-remove"])
                # The refused address is the last of almalinux's that went out.
                self.assertEqual([self.arguments(r)["filename"] for r in requests
                                  if r["json"]["method"] == "torrent-add"],
                                 [a for a, _ in ALMA_ADDS[:len(alma_steps)] + ROCKY_ADDS])
                self.assertEqual([self.arguments(r) for r in requests
                                  if r["json"]["method"] == "torrent-set"],
                                 [label_request(alma_added)] * bool(alma_added) +
                                 [label_request(ROCKY_ADDS)])
                self.assertEqual(self.arguments(requests[-1])["ids"], [hash_of(ROCKY_OLD)])
                self.assertEqual(served, ALMA_FETCHED + ROCKY_FETCHED)

    def test_whole_run_lists_once_and_removes_once(self):
        """Three distributions (one named twice) add in turn; one torrent-get
        asks for the fields, one torrent-remove names every retired torrent
        once by its hash, with its data; none when nothing retires."""
        every_add = ALMA_ADDS + ROCKY_ADDS + DEBIAN_ADDS
        others = [entry("Rocky-linux-notes", 1), entry("Rocky.1976.1080p.BluRay", 1),
                  entry("my-debian-backup", 1), entry("Tails.of.the.City.S01", 1)]
        olds = [entry(ALMA_OLD, 1), entry(ROCKY_OLD, 1), entry(ROCKY_OLD, 1), entry(DEBIAN_OLD)]
        # What the run added, still downloading: -now retires without waiting
        # for it, but only once the daemon holds some of each release.
        news = [entry(name) for _, name in every_add]
        head = ([ALMA_LATEST] + added_lines(ALMA_ADDS) + [ROCKY_LATEST] +
                added_lines(ROCKY_ADDS) + [DEBIAN_LATEST] + added_lines(DEBIAN_ADDS))
        # (label, the listing's entries, what goes)
        cases = [("retired in each", others + olds + news, [ALMA_OLD, ROCKY_OLD, DEBIAN_OLD]),
                 ("nothing retired", others + news, [])]
        for label, entries, gone in cases:
            with self.subTest(label):
                (code, out, err), requests, _ = self.follow(
                    ["-distro", "almalinux,rocky,debian,rocky", "-now"],
                    adds(ALMA_ADDS) + [LABELLED] + adds(ROCKY_ADDS) + [LABELLED] +
                    adds(DEBIAN_ADDS) + [LABELLED, listed(*entries), OK])
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(log_messages(err)[:len(head)], head)
                self.assertEqual(sorted(log_messages(err)[len(head):]),
                                 sorted(n.encode() + b" removed" for n in gone))
                self.assertEqual(self.methods(requests), (
                    ALMA_ADD_REQUESTS + ["torrent-set"] + ["torrent-add", "torrent-set"] +
                    ["torrent-add"] * 4 + ["torrent-set", "torrent-get"] +
                    ["torrent-remove"] * bool(gone)))
                self.assertEqual(self.connections, 1)
                get = requests[len(every_add) + 3]
                self.assertEqual(self.arguments(get), {"fields": GET_FIELDS, "format": "table"})
                if gone:
                    removal = self.arguments(requests[-1])
                    self.assertEqual(sorted(removal["ids"]), sorted(hash_of(n) for n in gone))
                    self.assertIs(removal["delete-local-data"], True)

    def test_dry_run_sends_only_the_listing(self):
        """-n shows each address, the password redacted, and what would go;
        the daemon gets the torrent-get alone."""
        steps = [listed(entry(ALMA_OLD, 1), entry("nixos-gnome-23.11.1-x86_64-linux.iso", 1),
                        entry("AlmaLinux-9.3-x86_64", 1)), OK]
        nixos = NIXOS_ASSET % "***"
        head = [ALMA_LATEST] + [b"would add " + a.encode() for a, _ in ALMA_ADDS] + [
            b"nixos: latest release is 24.05", b"would add " + nixos.encode()]
        # (flags, the lines about what the daemon holds): almalinux 9.3 is held
        # whole under its name, nixos 24.05 not at all (but the run shown
        # would add it, so -now would retire the older one).
        cases = [([], [b"would remove " + ALMA_OLD.encode(),
                       b"would keep nixos-gnome-23.11.1-x86_64-linux.iso until 24.05 is complete"]),
                 (["-now"], [b"would remove " + ALMA_OLD.encode(),
                             b"would remove nixos-gnome-23.11.1-x86_64-linux.iso "
                             b"once 24.05 is added"])]
        for flags, tail in cases:
            with self.subTest(flags=flags):
                (code, out, err), requests, served = self.follow(
                    ["-n", "-distro", "almalinux,nixos", *flags], steps)
                self.assertEqual((code, out), (0, b""), err)
                messages = log_messages(err)
                self.assertEqual(messages[:len(head)], head)
                self.assertEqual(sorted(messages[len(head):]), sorted(tail))
                self.assertNotIn(NIXOS_SECRET.encode(), err)
                self.assertEqual(self.methods(requests), ["torrent-get"])
                # The feed is NixOS's release index and what add reads: once.
                self.assertEqual(served, ALMA_FETCHED + [(GITHUB_API, NIXOS_FEED)])

    def test_names_from_the_daemon_stay_one_printable_line(self):
        """The daemon's names are outside text: each kept or removed torrent
        stays one log line that neither recolours nor forges a line."""
        hostile = {"Rocky-9.3-\x1b[31mred": b"Rocky-9.3-\\x1b[31mred",
                   "Rocky-9.4-x\n2099/01/01 00:00:00 forged":
                   b"Rocky-9.4-x\\n2099/01/01 00:00:00 forged"}
        for flags, said in (([], b"%s kept until 9.5 is complete"), (["-now"], b"%s removed")):
            with self.subTest(flags=flags):
                result, requests, _ = self.follow(
                    ["-distro", "rocky", *flags],
                    adds(ROCKY_ADDS) + [LABELLED, listed(entry(ROCKY_ADDS[0][1]),
                                                         *(entry(name, 1) for name in hostile)),
                                        OK])
                code, out, err = result
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(sorted(log_messages(err)[2:]),
                                 sorted(said % shown for shown in hostile.values()))
                self.assertEqual(len(requests), 3 + bool(flags))

    def test_retired_torrents_wait_for_every_torrent_of_the_release(self):
        """Without -now, almalinux 9.2 goes only when the daemon holds every
        torrent of 9.3 whole: those just added, and those named for it."""
        *whole, last = (name for _, name in ALMA_ADDS)
        held = [entry(name, 1) for name in whole]
        # (label, the listing besides 9.2, whether 9.2 goes)
        cases = [
            ("every one whole", held + [entry(last, 1.0)], True),
            ("one nearly whole", held + [entry(last, 0.999)], False),
            ("one without percentDone", held + [entry(last, None)], False),
            ("one added but not listed", held, False),
            ("another of 9.3 incomplete", held + [entry(last, 1),
                                                 dict(entry("AlmaLinux-9.3-x86_64-dvd", 0.5),
                                                      hashString="ab" * 20)], False),
        ]
        for label, entries, gone in cases:
            with self.subTest(label):
                result, requests, _ = self.follow(
                    ["-distro", "almalinux", "-relver", "latest"],
                    adds(ALMA_ADDS) + [LABELLED, listed(entry(ALMA_OLD, 1), *entries), OK])
                last_line = (ALMA_OLD.encode() + b" removed" if gone else
                             ALMA_OLD.encode() + b" kept until 9.3 is complete")
                self.assertMessages(result, 0,
                                    [ALMA_LATEST] + added_lines(ALMA_ADDS) + [last_line])
                self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + [
                    "torrent-set", "torrent-get"] + ["torrent-remove"] * gone)


    def test_a_downloaded_release_that_does_not_seed_keeps_the_older_one(self):
        """almalinux 9.3 is 100% downloaded, but one of its torrents does not
        seed: 9.2 stays, and the line says why, escaped; a tracker's warning
        or a queue to seed still seeds. -now removes 9.2 all the same."""
        *whole, (_, iso) = ALMA_ADDS
        kept_for = ALMA_OLD.encode() + b" kept until 9.3 is complete: " + iso.encode() + \
            b" does not seed: "
        removed = ALMA_OLD.encode() + b" removed"
        # (label, the state of the last torrent, the last line without -now)
        cases = [
            ("verifying", {"status": 2}, kept_for + b"being verified"),
            ("unregistered", {"error": 2, "errorString": "unregistered torrent"},
             kept_for + b"unregistered torrent"),
            ("words to escape", {"error": 3, "errorString": "gone\n\x1b[31m"},
             kept_for + b"gone\\n\\x1b[31m"),
            ("tracker warning", {"error": 1, "errorString": "Tracker gave HTTP response code 502"},
             removed),
            ("queued to seed", {"status": 5}, removed),
        ]
        for label, state, last in cases:
            for flags in ([], ["-now"]):
                with self.subTest(label, flags=flags):
                    result, requests, _ = self.follow(
                        ["-distro", "almalinux", *flags],
                        adds(ALMA_ADDS) + [LABELLED, listed(
                            entry(ALMA_OLD, 1), *(entry(name, 1) for _, name in whole),
                            entry(iso, 1, **state)), OK])
                    self.assertMessages(result, 0, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [
                        removed if flags else last])


class EvidenceOfTheReleaseTest(FollowFakeCase):
    """Only torrents whose names read as the new release show it held; a
    release that offers no torrent yet fails, and nothing is retired."""

    NETBSD_INDEX = "/pub/NetBSD/"
    NETBSD_PAGE = "/pub/NetBSD/NetBSD-10.0/images"

    def test_a_release_without_torrents_fails_and_retires_nothing(self):
        """Rocky 9.5's folders are published before its images: its four
        pages list only CHECKSUM. The daemon holds 9.3 and 9.4 complete; with
        or without -now, the run fails for rocky and sends nothing at all.
        NetBSD 10.0's page links no torrent either."""
        empty_pages = [listing(page, ["CHECKSUM"], cut=False) for page in ROCKY_PAGES]
        rocky_error = (b"rocky: no torrent found for release 9.5 at " + b", ".join(
            b"https://" + ROCKY.encode() + page.encode() for page in ROCKY_PAGES))
        netbsd_error = (b"netbsd: no torrent found for release 10.0 at https://" +
                        NETBSD.encode() + self.NETBSD_PAGE.encode())
        routes = self.routes
        self.addCleanup(self.restore_rocky_pages)
        for page, body in zip(ROCKY_PAGES, empty_pages):
            routes.add(page, Answer(200, headers=HTML, body=body), host=ROCKY)
        self.page(NETBSD, self.NETBSD_INDEX, listing(self.NETBSD_INDEX, ["NetBSD-10.0/"]))
        self.page(NETBSD, self.NETBSD_PAGE, listing(
            self.NETBSD_PAGE, ["NetBSD-10.0-amd64.iso", "MD5"], cut=False))
        held = listed(entry("Rocky-9.3-x86_64-dvd", 1), entry(ROCKY_OLD, 1),
                      entry("NetBSD-9.3-amd64.iso", 1))
        cases = [
            (["-distro", "rocky"], [ROCKY_LATEST, rocky_error, b"failed to follow rocky"]),
            (["-distro", "rocky", "-now"], [ROCKY_LATEST, rocky_error, b"failed to follow rocky"]),
            (["-distro", "netbsd", "-now"], [b"netbsd: latest release is 10.0", netbsd_error,
                                             b"failed to follow netbsd"]),
        ]
        for args, messages in cases:
            with self.subTest(args=args):
                result, requests, _ = self.follow(args, [held, OK])
                self.assertMessages(result, 1, messages)
                self.assertEqual(requests, [])
        # add of that release, named or as the latest, fails the same way.
        for release, before in (("9.5", []), ("latest", [ROCKY_LATEST])):
            with self.subTest(release=release):
                with FakeDaemon([OK]) as fake:
                    env = fake_daemon_env(fake.port)
                    env.update(self.proxy.environment())
                    result = run(["add", "-distro", "rocky", "-relver", release], env)
                    self.assertEqual(fake.requests, [])
                self.assertMessages(result, 1, before + [rocky_error[len(b"rocky: "):]])

    @classmethod
    def restore_rocky_pages(cls):
        for arch, page in zip(ROCKY_ARCHS, ROCKY_PAGES):
            files = ["Rocky-9.5-%s-dvd.iso" % arch, "CHECKSUM"]
            if arch == "x86_64":
                files.append("Rocky-9.5-x86_64-minimal.torrent")
            cls.page(ROCKY, page, listing(page, files, cut=False))

    def test_an_add_answered_with_an_older_torrent_is_no_evidence(self):
        """9.5's page links a copy of the held, complete 9.3 torrent: the
        daemon answers torrent-duplicate with 9.3. Nothing the daemon holds is
        named 9.5, so 9.5 is neither complete nor held: 9.4 is kept, with or
        without -now, and 9.3 (what this run's add returned) is never
        retired by it."""
        old = "Rocky-9.3-x86_64-dvd"
        duplicate = {"echo_tag": True, "body": {"result": "success", "arguments": {
            "torrent-duplicate": {"id": 1, "name": old, "hashString": hash_of(old)}}}}
        for flags in ([], ["-now"]):
            with self.subTest(flags=flags):
                result, requests, _ = self.follow(
                    ["-distro", "rocky", *flags],
                    [duplicate, listed(entry(old, 1), entry(ROCKY_OLD, 1)), OK])
                self.assertMessages(result, 0, [
                    ROCKY_LATEST, old.encode() + b" added",
                    ROCKY_OLD.encode() + b" kept until 9.5 is complete"])
                self.assertEqual(self.methods(requests), ["torrent-add", "torrent-get"])


    def test_what_the_run_added_is_never_what_it_retires(self):
        """Rocky's page links a copy of the held almalinux 9.2 torrent: the
        add is answered with almalinux 9.2, which almalinux's own follow, with
        9.3 held whole, would retire. The run keeps it, and says nothing of it."""
        copy = {"echo_tag": True, "body": {"result": "success", "arguments": {
            "torrent-duplicate": {"id": 1, "name": ALMA_OLD, "hashString": hash_of(ALMA_OLD)}}}}
        new = [entry(name, 1) for _, name in ALMA_ADDS]
        result, requests, _ = self.follow(
            ["-distro", "almalinux,rocky", "-now"],
            adds(ALMA_ADDS) + [LABELLED, copy, listed(entry(ALMA_OLD, 1), *new,
                                                       entry(ROCKY_OLD, 1)), OK])
        self.assertMessages(result, 0, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [
            ROCKY_LATEST, ALMA_OLD.encode() + b" added",
            ROCKY_OLD.encode() + b" kept until 9.5 is complete"])
        self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + [
            "torrent-set", "torrent-add", "torrent-get"])


def added_as(member, name, hash_string):
    """A torrent-add answer naming the torrent under `member`, with this
    hashString (None leaves it out)."""
    torrent = {"id": 1, "name": name}
    if hash_string is not None:
        torrent["hashString"] = hash_string
    return {"echo_tag": True, "body": {"result": "success", "arguments": {member: torrent}}}


class LabelsTest(FollowFakeCase):
    """What follow adds it labels "isoferry", one torrent-set a distribution;
    a torrent of any other label is the user's to keep."""

    def test_each_distribution_labels_exactly_what_the_daemon_added(self):
        """Neither a torrent the daemon already held nor one it gave no whole
        hash for is named; a distribution that added none sends no
        torrent-set."""
        alma = [name for _, name in ALMA_ADDS]
        debian = [name for _, name in DEBIAN_ADDS]
        steps = [added(alma[0]), added_as("torrent-duplicate", alma[1], hash_of(alma[1])),
                 added_as("torrent-added", alma[2], "0ff1ce"), added(alma[3]), LABELLED,
                 added_as("torrent-added", ROCKY_ADDS[0][1], None),
                 added(debian[0]), added_as("torrent-duplicate", debian[1], hash_of(debian[1])),
                 added_as("torrent-added", debian[2], "0ff1ce"), added(debian[3]),
                 LABELLED, listed(), OK]
        result, requests, _ = self.follow(["-distro", "almalinux,rocky,debian", "-now"], steps)
        self.assertMessages(result, 0, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [
            ROCKY_LATEST] + added_lines(ROCKY_ADDS) + [DEBIAN_LATEST] + added_lines(DEBIAN_ADDS))
        self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + ["torrent-set"] + [
            "torrent-add"] * 5 + ["torrent-set", "torrent-get"])
        sets = [r for r in requests if r["json"]["method"] == "torrent-set"]
        self.assertEqual([self.arguments(r) for r in sets],
                         [label_request([(None, alma[0]), (None, alma[3])]),
                          label_request([(None, debian[0]), (None, debian[3])])])
        # Nothing besides the method, its arguments and the tag.
        self.assertEqual([sorted(r["json"]) for r in sets], [["arguments", "method", "tag"]] * 2)

    def test_a_failed_labelling_ends_the_run_at_once(self):
        """The daemon that just took the torrents fails to label them: the
        run ends on that, refused or not, before the next distribution and
        before any listing."""
        prefix = b"'torrent-set' rpc method failed: "
        cases = [
            ({"status": 401}, prefix + b"HTTP error 401: Unauthorized"),
            ({"status": 500}, prefix + b"HTTP error 500: Internal Server Error"),
            (refused("labels must not contain commas"), prefix +
             b"http request ok but payload does not indicate success: "
             b"labels must not contain commas"),
            ({"raw_body": "<html>busy</html>"}, prefix + b"can't unmarshall request answer body: "),
            (dict(OK, tag_offset=1),
             prefix + b"http request tag and answer payload tag do not match"),
        ]
        for answer, error in cases:
            with self.subTest(error=error):
                result, requests, served = self.follow(
                    ["-distro", "almalinux,rocky", "-now"], adds(ALMA_ADDS) + [answer, OK])
                self.assertMessages(result, 1, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [error],
                                    open_ended=[prefix + b"can't unmarshall request answer body: "])
                self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + ["torrent-set"])
                self.assertEqual(served, ALMA_FETCHED)

    def test_labels_that_cannot_be_read_make_the_listing_garbled(self):
        """A torrent whose labels are missing, no list, or hold anything but
        texts: the daemon's answer is garbled, and nothing is removed. In
        the table the daemon answers (the names being row 1) as in the
        objects of a daemon older than tables."""
        garbled = b"'torrent-get' rpc method failed: can't unmarshall request answer body: "
        unlabelled = entry(ALMA_OLD, 1)
        del unlabelled["labels"]
        cases = [
            ("null", dict(unlabelled, labels=None), b'has "labels" as null, not an array'),
            ("a text", dict(unlabelled, labels="keep"), b'has "labels" as string, not an array'),
            ("an object", dict(unlabelled, labels={"0": "keep"}),
             b'has "labels" as object, not an array'),
            ("a number inside", dict(unlabelled, labels=["keep", 7]),
             b'has label 2 as number, not a string'),
            ("a list inside", dict(unlabelled, labels=[["keep"]]),
             b'has label 1 as array, not a string'),
            # Even on a torrent the run would pass over, having no whole hash.
            ("on a torrent without a hash", dict(unlabelled, hashString=None, labels=[None]),
             b'has label 1 as null, not a string'),
        ]
        img, iso = (name for _, name in ALMA_ADDS[:2])
        answers = [("missing, of objects", dict(listed(entry(img, 1), unlabelled, entry(iso, 1)),
                                                objects=True),
                    b'entry 2 of "torrents" has no "labels"'),
                   # As 4.x leaves out of the names a field it does not know.
                   ("missing, of the table",
                    listed(["id", "name", "hashString", "percentDone"],
                           [1, img, hash_of(img), 1], [1, iso, hash_of(iso), 1]),
                    b'the key row of "torrents" lacks "labels"')]
        for label, garbled_entry, reason in cases:
            torrents = listed(entry(img, 1), garbled_entry, entry(iso, 1))
            answers += [(label + ", of objects", dict(torrents, objects=True),
                         b'entry 2 of "torrents" ' + reason),
                        (label + ", of the table", torrents, b'row 3 of "torrents" ' + reason)]
        for label, answer, error in answers:
            with self.subTest(label):
                result, requests, _ = self.follow(
                    ["-distro", "almalinux", "-now"], adds(ALMA_ADDS) + [LABELLED, answer, OK])
                self.assertMessages(result, 1, [ALMA_LATEST] + added_lines(ALMA_ADDS) + [
                    garbled + error])
                self.assertEqual(self.methods(requests), ALMA_ADD_REQUESTS + [
                    "torrent-set", "torrent-get"])

    def test_a_users_label_keeps_an_older_release(self):
        """Rocky 9.5 is added; of the older releases, the one labelled only
        by follow goes as ever, each one with another label stays, and says
        which labels keep it, escaped, in the daemon's order."""
        listing = listed(
            entry(ROCKY_ADDS[0][1], 1, [FOLLOW_LABEL]),
            entry("Rocky-9.4-x86_64-dvd", 1, ["keep"]),
            entry("Rocky-9.3-x86_64-dvd", 1, [FOLLOW_LABEL]),
            entry("Rocky-9.2-x86_64-dvd", 1, [FOLLOW_LABEL, "caf\u00e9 \x1b[31m", "ISOFERRY"]),
            entry("Rocky-9.1-x86_64-dvd", 1, []))
        kept = [b"Rocky-9.4-x86_64-dvd kept: labelled keep",
                b"Rocky-9.2-x86_64-dvd kept: labelled caf\xc3\xa9 \\x1b[31m, ISOFERRY"]
        would_keep = [b"would keep Rocky-9.4-x86_64-dvd: labelled keep",
                      b"would keep Rocky-9.2-x86_64-dvd: labelled caf\xc3\xa9 \\x1b[31m, ISOFERRY"]
        retired = ["Rocky-9.3-x86_64-dvd", "Rocky-9.1-x86_64-dvd"]
        adding = [ROCKY_LATEST] + added_lines(ROCKY_ADDS)
        dry = [ROCKY_LATEST, b"would add " + ROCKY_ADDS[0][0].encode()]
        # (flags, the daemon's answers, the lines, what is removed)
        cases = [
            ([], adds(ROCKY_ADDS) + [LABELLED, listing, OK],
             adding + kept + [n.encode() + b" removed" for n in retired], retired),
            (["-now"], adds(ROCKY_ADDS) + [LABELLED, listing, OK],
             adding + kept + [n.encode() + b" removed" for n in retired], retired),
            (["-n"], [listing], dry + would_keep + [b"would remove " + n.encode() for n in retired],
             []),
            (["-n", "-now"], [listing],
             dry + would_keep + [b"would remove " + n.encode() for n in retired], []),
        ]
        for flags, steps, messages, removed in cases:
            with self.subTest(flags=flags):
                (code, out, err), requests, _ = self.follow(["-distro", "rocky", *flags], steps)
                self.assertEqual((code, out), (0, b""), err)
                self.assertEqual(log_messages(err)[:2], messages[:2])
                self.assertEqual(sorted(log_messages(err)[2:]), sorted(messages[2:]))
                removal = [r for r in requests if r["json"]["method"] == "torrent-remove"]
                self.assertEqual([sorted(self.arguments(r)["ids"]) for r in removal],
                                 [sorted(hash_of(n) for n in removed)] if removed else [])

    def test_a_users_label_keeps_what_waits_for_the_release_too(self):
        """9.5 is not complete: the older release labelled by follow waits
        for it, the user's stays for its label."""
        listing = listed(entry(ROCKY_ADDS[0][1], 0.5, [FOLLOW_LABEL]),
                         entry("Rocky-9.4-x86_64-dvd", 1, ["Keep"]),
                         entry("Rocky-9.3-x86_64-dvd", 1, [FOLLOW_LABEL]))
        result, requests, _ = self.follow(["-distro", "rocky"],
                                          adds(ROCKY_ADDS) + [LABELLED, listing, OK])
        self.assertMessages(result, 0, [ROCKY_LATEST] + added_lines(ROCKY_ADDS) + [
            b"Rocky-9.4-x86_64-dvd kept: labelled Keep",
            b"Rocky-9.3-x86_64-dvd kept until 9.5 is complete"])
        self.assertEqual(self.methods(requests), ["torrent-add", "torrent-set", "torrent-get"])

class FollowCommandLineTest(FollowFakeCase):
    def test_refused_command_lines_send_nothing(self):
        """Flag errors exit 2 with the message and follow's usage, without a
        timestamp; the others exit 1 with a log line. Neither reads a page
        nor talks to the daemon."""
        cases = [
            ([], 2, b"missing flag: -distro"),
            (["-relver", "9"], 2, b"missing flag: -distro"),
            (["-distro", "rocky", "x"], 2, b'unexpected argument after the flags: "x"'),
            (["-x"], 2, b"flag provided but not defined: -x"),
            (["-distro", "rocky", "-later"], 2, b"flag provided but not defined: -later"),
            (["-distro"], 2, b"flag needs an argument: -distro"),
            (["-distro", "rocky", "-n=maybe"], 2, b'invalid boolean value "maybe" for -n'),
            (["-distro", "nosuch"], 1, b"unknown distro: nosuch"),
            (["-distro", "rocky,nosuch"], 1, b"unknown distro: nosuch"),
            (["-distro", "all,rocky"], 1, b"unknown distro: all"),
            (["-distro", "rocky", "-relver", ""], 1,
             b"leave -relver out to follow the latest release: the line is empty"),
            (["-distro", "rocky", "-relver="], 1,
             b"leave -relver out to follow the latest release: the line is empty"),
            (["-distro", "rocky", "-relver", "*"], 1,
             b'leave -relver out to follow the latest release: "*" is no line'),
        ]
        # The daemon's settings are read before any page.
        cases += [(["-distro", "rocky"], 1,
                   b'TX_RPC_PORT: unsigned number: parsing "": invalid syntax',
                   {"TX_RPC_PORT": ""}),
                  (["-distro", "rocky"], 1,
                   b'TX_RPC_PORT: unsigned number: parsing "99999": value out of range',
                   {"TX_RPC_PORT": "99999"})]
        for args, rc, message, *settings in cases:
            with self.subTest(args=args, settings=settings):
                (code, out, err), requests, served = self.follow(args, [OK], **dict(*settings))
                self.assertEqual((code, out, requests, served), (rc, b"", [], []), err)
                if rc == 2:
                    got = err.split(b"\n")
                    self.assertEqual(got[:2], [message, b"Usage of follow:"])
                    self.assertEqual([line for line in got if line.startswith(b"  -")],
                                     FLAG_NAMES)
                else:
                    self.assertEqual(log_messages(err), [message])


if __name__ == "__main__":
    unittest.main()
