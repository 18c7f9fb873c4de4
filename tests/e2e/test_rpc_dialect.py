"""The daemon's two protocols through the built binary: which one a run
speaks, and that nothing it shows depends on it.

A fresh run has no session id, so the daemon's first answer is its session-id
refusal (409). When that names an RPC version of 6 or more in
X-Transmission-Rpc-Version, the run speaks JSON-RPC 2.0 from the repeated
request on; otherwise, and for every later refusal, nothing changes.
TX_RPC_PROTOCOL chooses either from the first request. The fake daemon
answers each request in the protocol it came in, and fails the test on any
request that breaks its protocol (see support/fake_daemon.py).
"""

import hashlib
import json
import re

from e2e.harness import BinaryCase, log_messages, run
from e2e.test_faults import DEBIAN, DEBIAN_ADDRESSES, fake_daemon_env
from e2e.test_follow_faults import (ALMA_ADDS, ALMA_LATEST, ALMA_OLD, ROCKY_ADDS, ROCKY_LATEST,
                                    ROCKY_OLD, FollowFakeCase, added_lines)
from e2e.test_status import BASE
from support.fake_daemon import RPC_VERSIONS, FakeDaemon, session_refusal

L, J = "legacy", "jsonrpc"
OFFERED = RPC_VERSIONS["jsonrpc"]
ADD_DEBIAN = ["add", "-distro", "debian", "-relver", "12.5.0"]
DEBIAN_ADDED = [name.encode() + b" added" for _, name in DEBIAN]
ADD_FAILED = b"'torrent-add' rpc method failed: "
REFUSED = ADD_FAILED + b"http request ok but payload does not indicate success: "
FETCH_FAILURE = "Couldn't fetch torrent: Not Found (404)"


def hash_of(name):
    return hashlib.sha1(name.encode()).hexdigest()


def added(name):
    """torrent-add's answer naming the torrent, in the request's protocol."""
    return {"reply": {"torrent-added": {"id": 1, "name": name, "hashString": hash_of(name)}}}


def debian_adds():
    return [added(name) for _, name in DEBIAN]


def methods(requests):
    return [r["json"]["method"] for r in requests]


def arguments(request):
    """A request's arguments, in either protocol."""
    return request["json"]["params" if request["dialect"] == J else "arguments"]


def without_tags(body):
    """A request's body with its tag or id, which each run draws anew, left out."""
    return re.sub(r',"(tag|id)":\d+}\n$', "}\n", body)


class DialectCase(BinaryCase):
    def exchange(self, args, steps, **settings):
        """(rc, stdout, stderr) and the requests of one run against a fake
        daemon; `settings` override the TX_RPC_ ones (None unsets one)."""
        with FakeDaemon(steps) as fake:
            env = fake_daemon_env(fake.port, **settings)
            env = {k: v for k, v in env.items() if v is not None}
            result = run(args, env)
            return result, fake.requests


class ChoiceTest(DialectCase):
    def test_the_first_refusal_or_the_setting_chooses(self):
        # (label, TX_RPC_PROTOCOL, the version the refusal names, the
        # protocol of each request: the refusal's, then the four adds)
        cases = [
            ("no version", None, RPC_VERSIONS["absent"], [L] * 5),
            ("JSON-RPC offered", None, OFFERED, [L] + [J] * 4),
            ("6.0.0", None, "6.0.0", [L] + [J] * 4),
            ("an older version", None, RPC_VERSIONS["older"], [L] * 5),
            ("a malformed version", None, RPC_VERSIONS["malformed"], [L] * 5),
            ("empty follows the daemon", "", OFFERED, [L] + [J] * 4),
            ("legacy chosen", "legacy", OFFERED, [L] * 5),
            ("JSON-RPC chosen", "jsonrpc", RPC_VERSIONS["absent"], [J] * 5),
        ]
        for label, protocol, version, dialects in cases:
            with self.subTest(label):
                result, requests = self.exchange(
                    ADD_DEBIAN, [session_refusal("s", version)] + debian_adds(),
                    TX_RPC_PROTOCOL=protocol)
                # The same lines whichever protocol was spoken.
                self.assertLog(result, 0, DEBIAN_ADDED)
                self.assertEqual([r["dialect"] for r in requests], dialects)
                self.assertEqual([arguments(r)["filename"] for r in requests[1:]],
                                 DEBIAN_ADDRESSES)
                self.assertEqual(methods(requests[1:]),
                                 ["torrent_add" if d == J else "torrent-add"
                                  for d in dialects[1:]])

    def test_a_jsonrpc_request_on_the_wire(self):
        _, requests = self.exchange(ADD_DEBIAN, [session_refusal("s", OFFERED)] + debian_adds())
        request = requests[1]
        self.assertEqual(request["body"], '{"jsonrpc":"2.0","method":"torrent_add","params":'
                         '{"filename":"%s"},"id":%d}\n' % (DEBIAN_ADDRESSES[0],
                                                           request["json"]["id"]))
        # Every request has its own id, and the session id of the refusal.
        self.assertEqual(len({r["json"]["id"] for r in requests[1:]}), 4)
        for r in requests[1:]:
            self.assertIn(["X-Transmission-Session-Id", "s"], r["headers"])

    def test_a_later_refusal_changes_nothing(self):
        # (label, steps, the protocol of each request)
        cases = [
            ("an offer after the first refusal",
             [session_refusal("a"), added(DEBIAN[0][1]), session_refusal("b", OFFERED)] +
             debian_adds()[1:], [L] * 6),
            ("an offer after a first answer that is no refusal",
             [added(DEBIAN[0][1]), session_refusal("b", OFFERED)] + debian_adds()[1:], [L] * 5),
            ("no version after the offer",
             [session_refusal("a", OFFERED), added(DEBIAN[0][1]), session_refusal("b")] +
             debian_adds()[1:], [L] + [J] * 5),
        ]
        for label, steps, dialects in cases:
            with self.subTest(label):
                result, requests = self.exchange(ADD_DEBIAN, steps)
                self.assertLog(result, 0, DEBIAN_ADDED)
                self.assertEqual([r["dialect"] for r in requests], dialects)

    def test_legacy_chosen_sends_what_a_run_without_the_setting_sends(self):
        steps = [session_refusal("s")] + debian_adds()
        plain, plain_requests = self.exchange(ADD_DEBIAN, steps, TX_RPC_PROTOCOL=None)
        chosen, chosen_requests = self.exchange(ADD_DEBIAN, steps, TX_RPC_PROTOCOL="legacy")
        self.assertEqual(log_messages(chosen[2]), log_messages(plain[2]))
        self.assertEqual(chosen[:2], plain[:2])
        self.assertEqual([without_tags(r["body"]) for r in chosen_requests],
                         [without_tags(r["body"]) for r in plain_requests])
        # The header fields too, but for the fake's own port in Host.
        self.assertEqual([[h for h in r["headers"] if h[0] != "Host"] for r in chosen_requests],
                         [[h for h in r["headers"] if h[0] != "Host"] for r in plain_requests])


class SameWordsTest(DialectCase):
    """The daemon's failures read the same in both protocols; only its own
    words after "payload does not indicate success: " are its own."""

    def both(self, answer):
        """The run of `add` whose first torrent-add gets `answer`, once in
        each protocol: [(result, requests)]."""
        return [self.exchange(ADD_DEBIAN, [session_refusal("s", version), answer] +
                              debian_adds()[1:])
                for version in (RPC_VERSIONS["absent"], OFFERED)]

    def test_each_failure_of_an_add_has_the_same_words(self):
        garbled = ADD_FAILED + b"can't unmarshall request answer body: "
        cases = [
            ("the daemon's refusal", {"refuse": FETCH_FAILURE},
             REFUSED + FETCH_FAILURE.encode()),
            ("its words escaped", {"refuse": "no\x1b[2Jtorrent\n\u202e"},
             REFUSED + b"no\\x1b[2Jtorrent\\n\\u202e"),
            ("another tag", dict(added(DEBIAN[0][1]), tag_offset=1),
             ADD_FAILED + b"http request tag and answer payload tag do not match"),
            ("no tag", dict(added(DEBIAN[0][1]), no_tag=True),
             ADD_FAILED + b"http answer does not have a tag within it's payload"),
            ("neither torrent", {"reply": {"torrent-other": {"name": "x"}}},
             b"RPC call went fine but neither 'torrent-added' nor "
             b"'torrent-duplicate' result payload were found"),
            ("an answer over the nesting limit", {"reply": {"torrent-added": json.loads(
                "[" * 100 + "]" * 100)}},
             garbled + b"the JSON document nests deeper than 64 levels"),
            ("a status other than 200", {"status": 502}, ADD_FAILED + b"HTTP error 502: Bad Gateway"),
        ]
        for label, answer, error in cases:
            with self.subTest(label):
                (legacy, legacy_requests), (jsonrpc, jsonrpc_requests) = self.both(answer)
                self.assertLog(legacy, 1, [error])
                self.assertLog(jsonrpc, 1, [error])
                self.assertEqual([r["dialect"] for r in legacy_requests], [L, L])
                self.assertEqual([r["dialect"] for r in jsonrpc_requests], [L, J])

    def test_jsonrpc_answers_that_are_no_answer(self):
        """The JSON-RPC twins of the legacy shape checks, in the legacy words."""
        garbled = ADD_FAILED + b"can't unmarshall request answer body: "
        cases = [
            ("neither result nor error", {"echo_tag": True, "body": {"jsonrpc": "2.0"}},
             garbled + b'the answer has neither "result" nor "error"'),
            ("both", {"echo_tag": True, "body": {
                "jsonrpc": "2.0", "result": {}, "error": {"code": 1, "message": "m"}}},
             garbled + b'the answer has both "result" and "error"'),
            ("a legacy answer", {"echo_tag": True, "body": {"result": "success"}},
             garbled + b'"jsonrpc" is not "2.0"'),
            ("an id of null", {"body": {"jsonrpc": "2.0", "result": {}, "id": None}},
             ADD_FAILED + b"http request tag and answer payload tag do not match"),
            ("an error without data, in its message's words",
             {"echo_tag": True, "body": {"jsonrpc": "2.0", "error": {
                 "code": 3, "message": "path not absolute"}}},
             REFUSED + b"path not absolute"),
        ]
        for label, answer, error in cases:
            with self.subTest(label):
                result, requests = self.exchange(
                    ADD_DEBIAN, [session_refusal("s", OFFERED), answer], TX_RPC_PROTOCOL="")
                self.assertLog(result, 1, [error])
                self.assertEqual([r["dialect"] for r in requests], [L, J])


class OtherCommandsTest(DialectCase):
    def test_remove_lists_and_removes_by_hash_in_either(self):
        old = "debian-12.4.0-amd64-DVD-1.iso"
        listing = {"reply": {"torrents": [
            {"id": 1, "name": old, "hashString": hash_of(old)},
            {"id": 2, "name": DEBIAN[0][1], "hashString": hash_of(DEBIAN[0][1])}]}}
        outcomes = []
        for version in (RPC_VERSIONS["absent"], OFFERED):
            with self.subTest(version=version):
                result, requests = self.exchange(
                    ["remove", "-distro", "debian", "-relver", "12.4.0"],
                    [session_refusal("s", version), listing, {"reply": None}])
                self.assertLog(result, 0, [old.encode() + b" removed"])
                outcomes.append(result)
                get, remove = requests[1:]
                if version is None:
                    self.assertEqual(methods(requests[1:]), ["torrent-get", "torrent-remove"])
                    self.assertEqual(arguments(get),
                                     {"fields": ["id", "name", "hashString", "downloadDir"]})
                    self.assertEqual(arguments(remove),
                                     {"ids": [hash_of(old)], "delete-local-data": True})
                else:
                    self.assertEqual(methods(requests[1:]), ["torrent_get", "torrent_remove"])
                    self.assertEqual(arguments(get),
                                     {"fields": ["id", "name", "hash_string", "download_dir"]})
                    self.assertEqual(arguments(remove),
                                     {"ids": [hash_of(old)], "delete_local_data": True})
        self.assertEqual(outcomes[0][:2], outcomes[1][:2])

    def test_status_shows_the_same_in_either(self):
        listing = {"reply": {"torrents": [BASE]}}
        for args in (["status"], ["status", "-distro", "debian"], ["status", "-json"]):
            with self.subTest(args=args):
                shown = []
                for version in (RPC_VERSIONS["absent"], OFFERED):
                    (code, out, err), requests = self.exchange(
                        args, [session_refusal("s", version), listing])
                    self.assertEqual((code, err), (0, b""))
                    self.assertEqual(requests[-1]["dialect"], J if version else L)
                    shown.append(out)
                self.assertIn(b"debian", shown[0])
                self.assertEqual(shown[1], shown[0])


class FollowTest(FollowFakeCase):
    """follow in JSON-RPC: a refusal fails its distribution; a fault of the
    protocol itself is the daemon's, and ends the run at once."""

    def test_a_refusal_fails_only_its_distribution(self):
        refusal = (b"almalinux: " + REFUSED + FETCH_FAILURE.encode())
        listing = {"reply": {"torrents": [
            {"id": 1, "name": n, "hashString": hash_of(n), "percentDone": done, "labels": []}
            for n, done in ((ALMA_OLD, 1), (ROCKY_OLD, 1), (ROCKY_ADDS[0][1], 0))]}}
        result, requests, _ = self.follow(
            ["-distro", "almalinux,rocky", "-now"],
            [session_refusal("s", OFFERED), {"refuse": FETCH_FAILURE}, added(ROCKY_ADDS[0][1]),
             listing, {"reply": None}])
        self.assertMessages(result, 1, [ALMA_LATEST, refusal, ROCKY_LATEST] +
                            added_lines(ROCKY_ADDS) +
                            [ROCKY_OLD.encode() + b" removed", b"failed to follow almalinux"])
        self.assertEqual([r["dialect"] for r in requests], [L] + [J] * 4)
        # The labels travel with the add once the dialect is known: the
        # first request, made before the daemon's first answer, has none.
        self.assertEqual(self.methods(requests[1:]), [
            "torrent_add", "torrent_add", "torrent_get", "torrent_remove"])
        self.assertNotIn("labels", requests[1]["json"]["params"])
        self.assertEqual(requests[2]["json"]["params"]["labels"], ["isoferry"])
        self.assertEqual(requests[3]["json"]["params"],
                         {"fields": ["id", "name", "hash_string", "percent_done", "labels",
                                     "status", "error", "error_string", "left_until_done",
                                     "size_when_done", "total_size", "download_dir"],
                          "format": "table"})
        self.assertEqual(requests[4]["json"]["params"],
                         {"ids": [hash_of(ROCKY_OLD)], "delete_local_data": True})

    def test_a_fault_of_the_protocol_ends_the_run_at_once(self):
        for code in (-32601, -32602, -32700):
            with self.subTest(code=code):
                result, requests, _ = self.follow(
                    ["-distro", "almalinux,rocky", "-now"],
                    [session_refusal("s", OFFERED),
                     {"echo_tag": True, "body": {"jsonrpc": "2.0", "error": {
                         "code": code, "message": "Method not found"}}},
                     added(ROCKY_ADDS[0][1])])
                self.assertMessages(result, 1, [ALMA_LATEST, REFUSED + b"Method not found"])
                self.assertEqual(self.methods(requests[1:]), ["torrent_add"])
