"""Checks that the daemon-side test support behaves as the other tests assume.

Run: cd tests && python3 -m unittest support.test_daemon_support -v
"""

import gzip
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from support import torrent
from support.daemon import RpcError, TransmissionDaemon, require_generation
from support.fake_daemon import RPC_VERSIONS, FakeDaemon, session_refusal, snake_case
from support.tcp_relay import RpcConnectionCounter

SUCCESS = {"result": "success", "arguments": {}}


def _post(conn, body, headers=None):
    conn.request("POST", "/transmission/rpc", body=body, headers=headers or {})
    resp = conn.getresponse()
    return resp, resp.read()


class TorrentTest(unittest.TestCase):
    def test_bencode_sorts_keys(self):
        self.assertEqual(torrent.bencode({"b": 1, "a": [b"x", "yz"]}), b"d1:al1:x2:yze1:bi1ee")

    def test_magnet_percent_encodes_name(self):
        self.assertEqual(torrent.magnet("ab" * 20, "a b&c.iso"),
                         "magnet:?xt=urn:btih:" + "ab" * 20 + "&dn=a%20b%26c.iso")

    def test_non_loopback_announce_refused(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(ValueError):
                torrent.make_torrent(os.path.join(d, "x.torrent"), "x", b"1",
                                     announce="http://tracker.example.org/announce")


class RealDaemonCases:
    """Run once per daemon generation (GENERATION)."""

    GENERATION = None

    @classmethod
    def setUpClass(cls):
        require_generation(cls.GENERATION)
        cls.tmp = tempfile.mkdtemp(prefix="txd-")
        try:
            cls.daemon = TransmissionDaemon(cls.tmp, generation=cls.GENERATION).start()
        except BaseException:
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def tearDown(self):
        self.daemon.remove_all()

    def test_magnet_without_tracker_is_added(self):
        info_hash = "0123456789abcdef0123456789abcdef01234567"
        added = self.daemon.add_magnet(torrent.magnet(info_hash, "Made Up 1.0.iso"))
        self.assertEqual(added["torrent-added"]["hashString"], info_hash)
        [t] = self.daemon.torrents()
        self.assertEqual((t["hashString"], t["name"]), (info_hash, "Made Up 1.0.iso"))
        self.assertLess(t["percentDone"], 1)

    def test_torrent_with_placed_data_completes(self):
        data = torrent.make_data_file(self.daemon.download_dir, "payload.img", 70000)
        path = os.path.join(self.tmp, "payload.torrent")
        info_hash = torrent.make_torrent(path, "payload.img", data)
        added = self.daemon.add_torrent_file(path)
        self.assertEqual(added["torrent-added"]["hashString"], info_hash)
        done = self.daemon.wait_complete("payload.img", timeout=15)
        self.assertEqual(done["hashString"], info_hash)

    def test_wrong_password_is_401(self):
        with self.assertRaises(RpcError) as cm:
            self.daemon.rpc("session-get", auth=(self.daemon.username, "wrong"))
        self.assertEqual(cm.exception.status, 401)

    def test_rpc_env_points_at_daemon(self):
        env = self.daemon.rpc_env()
        self.assertEqual(env["TX_RPC_PORT"], str(self.daemon.port))
        self.assertEqual(env["TX_RPC_USE_HTTPS"], "false")

    def test_relay_counts_connections_to_daemon(self):
        with RpcConnectionCounter(self.daemon.port) as relay:
            for _ in range(2):
                conn = http.client.HTTPConnection("127.0.0.1", relay.port, timeout=10)
                resp, _ = _post(conn, b"{}")
                self.assertIn(resp.status, (401, 409))
                conn.close()
            self.assertEqual(relay.connections, 2)


class RealDaemon3Test(RealDaemonCases, unittest.TestCase):
    GENERATION = "3"


class RealDaemon4Test(RealDaemonCases, unittest.TestCase):
    GENERATION = "4"


class RealDaemon41Test(RealDaemonCases, unittest.TestCase):
    GENERATION = "41"


class FakeDaemonTest(unittest.TestCase):
    def test_logs_chunked_body_and_ordered_headers(self):
        with FakeDaemon([{"body": SUCCESS}]) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            conn.putrequest("POST", "/transmission/rpc", skip_host=True,
                            skip_accept_encoding=True)
            for name, value in (("Host", "127.0.0.1"), ("X-B", "2"), ("x-a", "1"),
                                ("Transfer-Encoding", "chunked")):
                conn.putheader(name, value)
            conn.endheaders()
            for piece in (b'{"method":', b'"session-get"}'):
                conn.send(b"%x\r\n%s\r\n" % (len(piece), piece))
            conn.send(b"0\r\n\r\n")
            resp = conn.getresponse()
            self.assertEqual(json.loads(resp.read()), SUCCESS)
            conn.close()
            [req] = fake.requests
        self.assertTrue(req["chunked"])
        self.assertEqual(req["body"], '{"method":"session-get"}')
        self.assertEqual(req["json"], {"method": "session-get"})
        self.assertEqual([h[0] for h in req["headers"]],
                         ["Host", "X-B", "x-a", "Transfer-Encoding"])

    def test_echo_tag_with_offset(self):
        steps = [{"body": SUCCESS, "echo_tag": True},
                 {"body": SUCCESS, "echo_tag": True, "tag_offset": 1}]
        with FakeDaemon(steps) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            tags = [json.loads(_post(conn, json.dumps({"tag": 7}))[1])["tag"] for _ in range(3)]
            conn.close()
        self.assertEqual(tags, [7, 8, 8])  # the last step repeats

    def test_409_handshake_on_one_connection(self):
        steps = [{"status": 409, "headers": [["X-Transmission-Session-Id", "abc123"]]},
                 {"body": SUCCESS}]
        with FakeDaemon(steps) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            resp, _ = _post(conn, b"{}")
            self.assertEqual(resp.status, 409)
            sid = resp.getheader("X-Transmission-Session-Id")
            resp, _ = _post(conn, b"{}", {"X-Transmission-Session-Id": sid})
            self.assertEqual(resp.status, 200)
            conn.close()
            second = fake.requests[1]
            self.assertEqual(fake.connections, 1)
        self.assertIn(["X-Transmission-Session-Id", "abc123"], second["headers"])

    def test_gzip_only_when_accepted(self):
        with FakeDaemon([{"body": SUCCESS, "gzip": True}]) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            resp, data = _post(conn, b"{}", {"Accept-Encoding": "gzip"})
            self.assertEqual(resp.getheader("Content-Encoding"), "gzip")
            self.assertEqual(json.loads(gzip.decompress(data)), SUCCESS)
            resp, data = _post(conn, b"{}", {"Accept-Encoding": "identity"})
            self.assertIsNone(resp.getheader("Content-Encoding"))
            self.assertEqual(json.loads(data), SUCCESS)
            conn.close()

    def test_gzip_padding_packs_a_large_answer_small(self):
        padding = 8 * 1024 * 1024
        with FakeDaemon([{"body": SUCCESS, "gzip_padding": padding}]) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            resp, data = _post(conn, b"{}", {"Accept-Encoding": "identity"})
            conn.close()
        self.assertEqual(resp.getheader("Content-Encoding"), "gzip")
        self.assertLess(len(data), padding // 100)
        unpacked = gzip.decompress(data)
        self.assertEqual(len(unpacked), len(json.dumps(SUCCESS)) + padding)
        self.assertEqual(json.loads(unpacked), SUCCESS)

    def test_truncated_body_is_detected(self):
        with FakeDaemon([{"body": SUCCESS, "truncate_body": True}]) as fake:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            with self.assertRaises(http.client.IncompleteRead):
                _post(conn, b"{}")
            conn.close()

    def test_close_ends_a_stalled_answer(self):
        fake = FakeDaemon([{"body": SUCCESS, "stall": 120}])
        outcome = []

        def client():
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=60)
            try:
                outcome.append(_post(conn, b"{}")[0].status)
            except (http.client.HTTPException, OSError) as e:
                outcome.append(type(e).__name__)
            conn.close()

        t = threading.Thread(target=client)
        t.start()
        for _ in range(100):
            if fake.requests:
                break
            time.sleep(0.05)
        fake.close()
        t.join(timeout=10)
        self.assertFalse(t.is_alive())
        self.assertEqual(outcome, ["RemoteDisconnected"])

    def test_relay_drop_idle_forces_reconnect(self):
        with FakeDaemon([{"body": SUCCESS}]) as fake, RpcConnectionCounter(fake.port) as relay:
            conn = http.client.HTTPConnection("127.0.0.1", relay.port, timeout=10)
            for _ in range(2):
                self.assertEqual(_post(conn, b"{}")[0].status, 200)
            self.assertEqual(relay.connections, 1)
            self.assertEqual(relay.drop_idle(), 1)
            conn.sock.settimeout(10)
            self.assertEqual(conn.sock.recv(1), b"")  # the client sees the close
            conn.close()
            self.assertEqual(_post(conn, b"{}")[0].status, 200)
            conn.close()
            self.assertEqual(relay.connections, 2)
            self.assertEqual(fake.connections, 2)

    def exchange(self, steps, bodies):
        """[(status, headers, answer bytes)] of each body posted in turn, and
        the fake itself (closed, its faults not raised)."""
        fake = FakeDaemon(steps)
        try:
            conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
            answers = []
            for body in bodies:
                resp, data = _post(conn, json.dumps(body))
                answers.append((resp.status, resp.getheaders(), data))
            conn.close()
        finally:
            fake.close()
        return answers, fake

    def test_reply_and_refuse_speak_the_requests_protocol(self):
        added = {"hashString": "ab", "torrent-name": "x", "name": "n"}
        steps = [{"reply": {"torrent-added": added}}, {"refuse": "duplicate torrent"},
                 {"refuse": "Method not found", "error_code": -32601,
                  "error_message": "Method not found", "tag_offset": 2},
                 {"reply": None, "no_tag": True}]
        legacy = [{"method": "torrent-add", "tag": 5}] * 4
        jsonrpc = [{"jsonrpc": "2.0", "method": "torrent_add", "id": 0}] * 4
        answers, fake = self.exchange(steps + steps, legacy + jsonrpc)
        self.assertEqual([json.loads(data) for _, _, data in answers], [
            {"result": "success", "arguments": {"torrent-added": added}, "tag": 5},
            {"result": "duplicate torrent", "tag": 5},
            {"result": "Method not found", "tag": 7},
            {"result": "success"},
            {"jsonrpc": "2.0", "result": {"torrent_added": {
                "hash_string": "ab", "torrent_name": "x", "name": "n"}}, "id": 0},
            {"jsonrpc": "2.0", "error": {
                "code": 8, "message": "HTTP error from backend service",
                "data": {"error_string": "duplicate torrent"}}, "id": 0},
            {"jsonrpc": "2.0", "error": {
                "code": -32601, "message": "Method not found",
                "data": {"error_string": "Method not found"}}, "id": 2},
            {"jsonrpc": "2.0", "result": {}}])
        self.assertEqual([r["dialect"] for r in fake.requests], ["legacy"] * 4 + ["jsonrpc"] * 4)
        self.assertEqual(fake.faults, [])

    def test_echo_tag_copies_the_id_of_a_jsonrpc_request(self):
        steps = [{"echo_tag": True, "tag_offset": 1, "body": {"jsonrpc": "2.0", "result": {}}}]
        answers, _ = self.exchange(steps, [{"jsonrpc": "2.0", "method": "session_get", "id": 9}])
        self.assertEqual(json.loads(answers[0][2]), {"jsonrpc": "2.0", "result": {}, "id": 10})

    def test_the_refusal_names_the_rpc_version_when_asked(self):
        for version in RPC_VERSIONS.values():
            answers, _ = self.exchange([session_refusal("sid", version)], [{}])
            [(status, headers, _)] = answers
            fields = {n.lower(): v for n, v in headers}
            self.assertEqual((status, fields["x-transmission-session-id"]), (409, "sid"))
            self.assertEqual(fields.get("x-transmission-rpc-version"), version)

    def test_a_notification_is_answered_with_nothing(self):
        steps = [session_refusal(), {"reply": {"torrents": []}}]
        answers, fake = self.exchange(steps, [{"jsonrpc": "2.0", "method": "session_get"}] * 2)
        # The session id is checked first, as the daemon does.
        self.assertEqual([(status, data) for status, _, data in answers],
                         [(409, b""), (204, b"")])
        self.assertEqual(fake.faults, [])

    def test_requests_that_break_their_protocol_fail_the_test(self):
        cases = [
            ([{"jsonrpc": "2.0", "method": "torrent_get", "id": 1}],
             "a batch request: the client sends one request at a time"),
            ({"jsonrpc": "2.0", "method": "torrent-get", "id": 1},
             "legacy names in a jsonrpc request: torrent-get"),
            ({"jsonrpc": "2.0", "method": "torrent_get", "id": 1,
              "params": {"fields": ["id", "hashString"], "delete-local-data": True}},
             "legacy names in a jsonrpc request: delete-local-data, hashString"),
            ({"jsonrpc": "2.0", "method": "torrent_get", "tag": 1},
             "legacy members in a jsonrpc request: tag"),
            ({"jsonrpc": "1.0", "method": "torrent_get", "id": 1},
             "a \"jsonrpc\" other than \"2.0\": '1.0'"),
            ({"method": "torrent_get", "tag": 1}, "JSON-RPC names in a legacy request: torrent_get"),
            ({"method": "torrent-get", "arguments": {"fields": ["hash_string"]}},
             "JSON-RPC names in a legacy request: hash_string"),
            ({"method": "torrent-get", "id": 1}, "JSON-RPC members in a legacy request: id"),
        ]
        for body, fault in cases:
            with self.subTest(body=body):
                answers, fake = self.exchange([{"reply": None}], [body])
                self.assertEqual(answers[0][0], 400)
                self.assertEqual(answers[0][2], fault.encode())
                self.assertEqual(fake.faults, [fault])
                self.assertEqual(fake.requests[0]["fault"], fault)
        with self.assertRaisesRegex(AssertionError, "a batch request"):
            with FakeDaemon([{"reply": None}]) as fake:
                conn = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=10)
                _post(conn, b"[]")
                conn.close()

    def test_snake_case_follows_the_daemons_rule(self):
        self.assertEqual([snake_case(n) for n in (
            "hashString", "torrent-added", "delete-local-data", "percentDone", "id",
            "recently-active", "peersConnected")],
            ["hash_string", "torrent_added", "delete_local_data", "percent_done", "id",
             "recently_active", "peers_connected"])

    def test_cli_writes_port_and_log_and_stops_on_sigterm(self):
        with tempfile.TemporaryDirectory() as d:
            script, port_file, log = (os.path.join(d, n) for n in ("s.json", "port", "log"))
            with open(script, "w") as f:
                json.dump([{"body": SUCCESS, "echo_tag": True}], f)
            here = os.path.dirname(os.path.abspath(__file__))
            proc = subprocess.Popen([sys.executable, os.path.join(here, "fake_daemon.py"),
                                     "--script", script, "--port-file", port_file, "--log", log])
            try:
                for _ in range(200):
                    if os.path.exists(port_file) or proc.poll() is not None:
                        break
                    time.sleep(0.05)
                with open(port_file) as f:
                    port = int(f.read())
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                _, data = _post(conn, json.dumps({"method": "session-get", "tag": 3}))
                conn.close()
                self.assertEqual(json.loads(data)["tag"], 3)
                with open(log) as f:
                    [entry] = [json.loads(line) for line in f]
                self.assertEqual(entry["json"]["method"], "session-get")
            finally:
                proc.send_signal(signal.SIGTERM)
                code = proc.wait(timeout=10)
            self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
