"""A daemon or page on this machine is never reached through a proxy.

Whatever HTTP_PROXY, HTTPS_PROXY and their lower-case forms say, and with
NO_PROXY unset, a request to localhost, 127.0.0.0/8 or ::1 goes direct, so
the proxy never sees the daemon's password; every redirect hop decides for
its own host.
"""

import os
import tempfile
import unittest

from e2e.harness import BinaryCase, LoopbackWorld, fatal_messages, log_messages, run
from e2e.test_add_scraped import FEDORA
from e2e.test_faults import added, fake_daemon_env
from support.daemon import free_port
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, RequestLog, Routes
from support.https_server import HttpsServer
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

PROXY_NAMES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
               "ALL_PROXY")
FEDORA_NAME = "Fedora-Server-dvd-x86_64-40"
GET_FAILED_500 = b"'torrent-get' rpc method failed: HTTP error 500: Internal Server Error"


def without_exceptions(env):
    """The environment with NO_PROXY and no_proxy taken out."""
    return {k: v for k, v in env.items() if k not in ("NO_PROXY", "no_proxy")}


class RealDaemonBehindNoProxyTest(BinaryCase):
    """A real daemon with its password on 127.0.0.1; every proxy variable
    names the suite's proxy."""

    def test_the_daemon_is_asked_direct(self):
        with LoopbackWorld() as world:
            env = without_exceptions(world.binary_env())
            for host in ("127.0.0.1", "localhost", "LOCALHOST"):
                with self.subTest(host=host):
                    before = len(world.proxy.log.requests)
                    result = run(["remove", "-distro", "debian"], dict(env, TX_RPC_URL=host))
                    self.assertEqual(result, (0, b"", b""))
                    self.assertEqual(world.proxy.log.requests[before:], [])
            self.assertEqual(world.proxy.log.connections, 0)


class FakeDaemonBehindNoProxyTest(BinaryCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="isoferry-loopback-")
        self.addCleanup(tmp.cleanup)
        self.proxy = InterceptProxy(TestCA(os.path.join(tmp.name, "ca"))).start()
        self.addCleanup(self.proxy.stop)

    def env(self, port, **settings):
        env = fake_daemon_env(port, **settings)
        env.pop("NO_PROXY")
        env.update({name: self.proxy.url for name in PROXY_NAMES})
        return env

    def test_the_authorization_never_reaches_the_proxy(self):
        # Before, the proxy got the POST with its Authorization field.
        with FakeDaemon([{"status": 500}]) as fake:
            for scheme_setting in ("false", "true"):
                with self.subTest(https=scheme_setting):
                    code, out, err = run(["remove", "-distro", "debian"],
                                         self.env(fake.port, TX_RPC_USE_HTTPS=scheme_setting))
                    self.assertEqual((code, out), (1, b""), err)
            (request,) = fake.requests  # the https one cannot be read by the plain fake
            self.assertEqual(request["path"], "/transmission/rpc")
            self.assertEqual([v for n, v in request["headers"] if n.lower() == "authorization"],
                             ["Basic dTpw"])
        self.assertEqual(self.proxy.log.connections, 0)

    def test_every_spelling_of_this_machine_goes_direct(self):
        # A name that ends in a dot is the same name written from the root:
        # libcurl would ask the resolver for it, and a proxy would get the
        # password. Each reaches the daemon on 127.0.0.1 with no lookup.
        hosts = ["127.0.0.1.", "localhost.", "LOCALHOST.", "rpc.localhost",
                 "rpc.localhost.", "127.1", "127.1.", "0x7f.1.", "2130706433",
                 "2130706433.", "0.0.0.0", "0.0.0.0.", "[::ffff:127.0.0.1]"]
        with FakeDaemon([{"status": 500}]) as fake:
            for host in hosts:
                with self.subTest(host=host):
                    before = len(fake.requests)
                    result = run(["remove", "-distro", "debian"],
                                 self.env(fake.port, TX_RPC_URL=host))
                    self.assertLog(result, 1, [GET_FAILED_500])
                    (request,) = fake.requests[before:]
                    self.assertEqual(
                        [v for n, v in request["headers"] if n.lower() == "authorization"],
                        ["Basic dTpw"])
        self.assertEqual(self.proxy.log.connections, 0)

    def test_ipv6_loopback_goes_direct_too(self):
        # Nothing listens on [::1] here: refused direct, never proxied.
        port = free_port()
        code, out, err = run(["remove", "-distro", "debian"],
                             self.env(port, TX_RPC_URL="[::1]"))
        (message,) = log_messages(err)
        self.assertEqual((code, out), (1, b""))
        self.assertTrue(message.startswith(
            b"'torrent-get' rpc method failed: request error: "
            b'Post "http://[::1]:%d/transmission/rpc": ' % port), message)
        self.assertEqual(self.proxy.log.connections, 0)


class PageRedirectedToLoopbackTest(BinaryCase):
    """Fedora's page, served by the proxy, redirects to a page server on
    this machine: that hop goes direct, the first one through the proxy."""

    def test_each_hop_chooses_its_way(self):
        tmp = tempfile.TemporaryDirectory(prefix="isoferry-loopback-")
        self.addCleanup(tmp.cleanup)
        ca = TestCA(os.path.join(tmp.name, "ca"))
        local = HttpsServer(ca, Routes().add("/fedora/", Answer(
            200, body=b"<a>%s.torrent</a>" % FEDORA_NAME.encode()))).start()
        self.addCleanup(local.stop)
        # The server's certificate names localhost and 127.0.0.1.
        for host in ("127.0.0.1", "localhost."):
            with self.subTest(host=host):
                target = local.url("/fedora/", host=host)
                routes = Routes().add("/", Answer(302, headers=[("Location", target)]),
                                      host=FEDORA)
                proxy = InterceptProxy(ca, routes).start()
                self.addCleanup(proxy.stop)
                served = len(local.log.requests)
                with FakeDaemon([added(FEDORA_NAME)]) as fake:
                    env = fake_daemon_env(fake.port)
                    env.update(proxy.environment())
                    env = without_exceptions(env)
                    result = run(["add", "-distro", "fedora", "-relver", "40"], env)
                    self.assertLog(result, 0, [FEDORA_NAME.encode() + b" added"])
                    self.assertEqual(len(fake.requests), 1)
                self.assertEqual([(r.method, r.path) for r in proxy.log.requests],
                                 [("CONNECT", FEDORA + ":443"), ("GET", "/")])
                self.assertEqual([r.path for r in local.log.requests[served:]], ["/fedora/"])


if __name__ == "__main__":
    unittest.main()
