"""Checks the loopback test servers with Python's own HTTP and TLS clients."""

import gzip
import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

from support.http_fixture import Answer, Routes
from support.https_server import HttpsServer
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serve.py")


def wait_until(predicate, limit=10.0):
    """Polls a condition another thread or process makes true; bounded."""
    deadline = time.monotonic() + limit
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("condition not met within %ss" % limit)
        time.sleep(0.02)


class SupportServersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.ca = TestCA(os.path.join(cls.tmp.name, "ca"))
        cls.other_ca = TestCA(os.path.join(cls.tmp.name, "other"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def https(self, server, **kw):
        conn = http.client.HTTPSConnection("127.0.0.1", server.port, timeout=10,
                                           context=self.ca.client_context(), **kw)
        self.addCleanup(conn.close)
        return conn

    def get(self, conn, path, headers=None):
        conn.request("GET", path, headers=headers or {})
        response = conn.getresponse()
        return response, response.read()

    def test_connect_tunnel_presents_trusted_cert_for_any_host(self):
        routes = Routes().add("/debian-cd/", Answer(body=b"index"),
                              host="cdimage.debian.org")
        with InterceptProxy(self.ca, routes) as proxy:
            conn = self.https(proxy)
            conn.set_tunnel("cdimage.debian.org", 443)
            response, body = self.get(conn, "/debian-cd/")
            san = conn.sock.getpeercert()["subjectAltName"]
        self.assertEqual((response.status, body), (200, b"index"))
        self.assertEqual(san, (("DNS", "cdimage.debian.org"),))
        self.assertEqual((proxy.log.connects, proxy.log.tls_handshakes), (1, 1))
        connect, get = proxy.log.requests
        self.assertEqual((connect.method, connect.target),
                         ("CONNECT", "cdimage.debian.org:443"))
        self.assertEqual((get.tls, get.sni, get.host),
                         (True, "cdimage.debian.org", "cdimage.debian.org"))

    def test_untrusted_ca_and_refused_connect_fail(self):
        with HttpsServer(self.ca) as server:
            conn = http.client.HTTPSConnection(
                "127.0.0.1", server.port, timeout=10,
                context=self.other_ca.client_context())
            self.addCleanup(conn.close)
            with self.assertRaises(ssl.SSLCertVerificationError):
                conn.request("GET", "/")
        with InterceptProxy(self.ca, refuse_connect=True) as proxy:
            conn = self.https(proxy)
            conn.set_tunnel("repo.almalinux.org", 443)
            with self.assertRaisesRegex(OSError, "403"):
                conn.request("GET", "/")
        self.assertEqual((proxy.log.connects, proxy.log.tls_handshakes), (1, 0))

    def test_redirect_chain_and_unknown_path(self):
        routes = Routes().redirect_chain("/r", 3, "/final")
        routes.add("/final", Answer(body=b"done"))
        with HttpsServer(self.ca, routes) as server:
            conn, path, hops = self.https(server), "/r/1", []
            for _ in range(5):
                response, body = self.get(conn, path)
                if response.status != 302:
                    break
                path = response.getheader("Location")
                hops.append(path)
            missing, _ = self.get(conn, "/nope")
        self.assertEqual(hops, ["/r/2", "/r/3", "/final"])
        self.assertEqual((response.status, body), (200, b"done"))
        self.assertEqual((missing.status, missing.reason), (404, "Not Found"))

    def test_gzip_chunked_answer(self):
        data = b"torrent list " * 500
        routes = Routes().add("/z", Answer(body=data, gzip=True, chunked=True,
                                           chunk_size=100))
        with HttpsServer(self.ca, routes) as server:
            response, body = self.get(self.https(server), "/z")
        self.assertEqual(response.getheader("Content-Encoding"), "gzip")
        self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
        self.assertIsNone(response.getheader("Content-Length"))
        self.assertEqual(gzip.decompress(body), data)

    def test_log_keeps_fields_in_order_and_bodies(self):
        with HttpsServer(self.ca, Routes()) as server:
            conn = self.https(server)
            conn.putrequest("GET", "/a", skip_accept_encoding=True)
            conn.putheader("Accept", "text/html")
            conn.putheader("X-Between", "1")
            conn.putheader("Accept", "*/*")
            conn.endheaders()
            conn.getresponse().read()
            conn.request("POST", "/up", body=iter([b"ab", b"cd"]),
                         encode_chunked=True)
            conn.getresponse().read()
        first, post = server.log.requests
        self.assertEqual(first.headers[1:], [("Accept", "text/html"),
                                             ("X-Between", "1"), ("Accept", "*/*")])
        self.assertEqual((post.method, post.body), ("POST", b"abcd"))

    def test_keep_alive_is_one_connection_until_close_after(self):
        routes = Routes().add("/k", Answer(body=b"k"))
        routes.add("/last", Answer(body=b"bye", close_after=True))
        with HttpsServer(self.ca, routes) as server:
            conn = self.https(server)
            for _ in range(2):
                self.get(conn, "/k")
            self.assertEqual(server.log.connections, 1)
            response, _ = self.get(conn, "/last")
            self.get(conn, "/k")  # http.client reconnects after the close
        self.assertEqual(response.getheader("Connection"), "close")
        self.assertEqual([r.conn for r in server.log.requests], [1, 1, 1, 2])
        self.assertEqual(server.log.tls_handshakes, 2)

    def test_json_routes_through_plain_proxy_request(self):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        with open(os.path.join(folder, "blob.bin"), "wb") as f:
            f.write(b"\x00\x01binary")
        with open(os.path.join(folder, "routes.json"), "w") as f:
            json.dump([{"host": "mirror.example", "path": "/f",
                        "body_file": "blob.bin"},
                       {"path": "/f", "status": 410, "reason": "Gone Away",
                        "headers": [["X-A", "1"]], "body": "any host"}], f)
        routes = Routes.from_json(os.path.join(folder, "routes.json"))
        with InterceptProxy(self.ca, routes) as proxy:
            conn = http.client.HTTPConnection("127.0.0.1", proxy.port, timeout=10)
            self.addCleanup(conn.close)
            mirror, mirror_body = self.get(conn, "http://mirror.example/f")
            other, other_body = self.get(conn, "http://other.example/f")
        self.assertEqual((mirror.status, mirror_body), (200, b"\x00\x01binary"))
        self.assertEqual((other.status, other.reason, other_body),
                         (410, "Gone Away", b"any host"))
        self.assertEqual(other.getheader("X-A"), "1")
        self.assertEqual([r.host for r in proxy.log.requests],
                         ["mirror.example", "other.example"])

    def test_reset_mid_body_and_stop_ends_stall(self):
        routes = Routes().add("/rst", Answer(body=b"x" * 100000, reset_mid_body=10))
        routes.add("/stall", Answer(body=b"late", stall_before_headers=600))
        with HttpsServer(routes=routes, mode="plain") as server:
            reset = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            self.addCleanup(reset.close)
            reset.sendall(b"GET /rst HTTP/1.1\r\nHost: x\r\n\r\n")
            with self.assertRaises(ConnectionResetError):  # not a clean EOF
                for _ in range(1000):
                    if not reset.recv(65536):
                        break
            client = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            self.addCleanup(client.close)
            client.sendall(b"GET /stall HTTP/1.1\r\nHost: x\r\n\r\n")
            wait_until(lambda: server.log.find(path="/stall"))
        self.assertEqual(server.active_connections, 0)
        self.assertEqual(client.recv(100), b"")

    def test_body_apart_trickle_and_endless_bodies(self):
        routes = Routes().add("/apart", Answer(302, headers=[("Location", "/x")],
                                               body=b"moved", body_apart=True))
        routes.add("/trickle", Answer(body=b"abcdef", trickle=(2, 0.2)))
        routes.add("/endless", Answer(body=b"<p>x", endless=True))
        with HttpsServer(routes=routes, mode="plain") as server:
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            self.addCleanup(conn.close)
            response, body = self.get(conn, "/apart")
            self.assertEqual((response.status, response.getheader("Location"), body),
                             (302, "/x", b"moved"))
            started = time.monotonic()
            self.assertEqual(self.get(conn, "/trickle")[1], b"abcdef")
            self.assertGreaterEqual(time.monotonic() - started, 0.4)  # pauses before pieces 2, 3
            conn.request("GET", "/endless")
            response = conn.getresponse()
            self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
            self.assertEqual(response.read(4 * 1000), b"<p>x" * 1000)  # and more to come
            conn.close()

    def test_silent_mode_never_completes_handshake(self):
        with HttpsServer(self.ca, mode="silent") as server:
            raw = socket.create_connection(("127.0.0.1", server.port), timeout=0.3)
            with self.assertRaises(TimeoutError):
                self.ca.client_context().wrap_socket(raw, server_hostname="localhost")
            raw.close()
        self.assertEqual(server.log.tls_handshakes, 0)

    def test_command_line_proxy(self):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        files = {n: os.path.join(folder, n) for n in ("routes.json", "port", "log")}
        with open(files["routes.json"], "w") as f:
            json.dump([{"host": "repo.almalinux.org", "path": "/x", "body": "hi"}], f)
        child = subprocess.Popen(
            [sys.executable, SERVE, "proxy", "--ca-dir", os.path.join(folder, "ca"),
             "--routes", files["routes.json"], "--port-file", files["port"],
             "--log", files["log"]])
        try:
            wait_until(lambda: os.path.exists(files["port"]))
            with open(files["port"]) as f:
                port = int(f.read())
            ca = TestCA(os.path.join(folder, "ca"))
            conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10,
                                               context=ca.client_context())
            conn.set_tunnel("repo.almalinux.org", 443)
            conn.request("PUT", "/x", body=b"payload")
            self.assertEqual(conn.getresponse().read(), b"hi")
            conn.close()
        finally:
            child.send_signal(signal.SIGTERM)
            code = child.wait(timeout=20)
        self.assertEqual(code, 0)
        with open(files["log"]) as f:
            events = [json.loads(line) for line in f]
        self.assertEqual([e["event"] for e in events],
                         ["connection", "request", "tls_handshake", "request"])
        self.assertEqual((events[3]["method"], events[3]["body_base64"]),
                         ("PUT", "cGF5bG9hZA=="))


if __name__ == "__main__":
    unittest.main()
