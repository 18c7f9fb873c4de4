"""The daemon's password never shows, on any path of the daemon client.

Every way a daemon request can fail is run through the built binary with a
known password, given once in TX_RPC_PASS and once inside TX_RPC_URL as
user:password@host. The password must appear in no output; where an error
prints the daemon's address, the password in it reads "***".
"""

import base64
import os
import shutil
import tempfile
import unittest

from e2e.harness import BinaryCase, fatal_messages, log_messages, run
from support.daemon import TransmissionDaemon, free_port
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

SECRET = "S3cr3t-Pa55"
USER = "user"
HOST = "127.0.0.1"


def placements(host):
    """(label, TX_RPC_ settings without the port, how the address prints)."""
    return [
        ("TX_RPC_PASS", {"TX_RPC_URL": host, "TX_RPC_USER": USER, "TX_RPC_PASS": SECRET},
         host),
        ("TX_RPC_URL", {"TX_RPC_URL": "%s:%s@%s" % (USER, SECRET, host),
                        "TX_RPC_USER": USER, "TX_RPC_PASS": ""},
         "%s:***@%s" % (USER, host)),
    ]


def no_escape_env():
    """Proxy settings that would send any fetch to a closed loopback port."""
    dead = "http://127.0.0.1:%d" % free_port()
    return {"HTTPS_PROXY": dead, "HTTP_PROXY": dead, "NO_PROXY": HOST}


COMMANDS = [("add", ["add", "-distro", "debian", "-relver", "12.5.0"], "torrent-add"),
            ("remove", ["remove", "-distro", "debian"], "torrent-get")]

RPC_FAILED = "'{method}' rpc method failed: "
REQUEST_ERROR = RPC_FAILED + 'request error: Post "{address}": '

# (label, fake daemon steps, expected message, whether only its start is
# fixed). {method} is the failed request, {address} the printed address.
ANSWER_CASES = [
    ("401", [{"status": 401}], RPC_FAILED + "HTTP error 401: Unauthorized", False),
    ("409 twice", [{"status": 409, "headers": [["X-Transmission-Session-Id", "abc"]]}],
     RPC_FAILED + "CSRF token invalid 2 times in a row: stopping to avoid infinite loop",
     False),
    ("500", [{"status": 500}], RPC_FAILED + "HTTP error 500: Internal Server Error", False),
    ("bad JSON", [{"raw_body": "{\"result\": succ"}],
     RPC_FAILED + "can't unmarshall request answer body: ", True),
    ("no tag", [{"body": {"result": "success"}}],
     RPC_FAILED + "http answer does not have a tag within it's payload", False),
    ("wrong tag", [{"echo_tag": True, "tag_offset": 1, "body": {"result": "success"}}],
     RPC_FAILED + "http request tag and answer payload tag do not match", False),
    ("result not success", [{"echo_tag": True, "body": {"result": "no such method"}}],
     RPC_FAILED + "http request ok but payload does not indicate success: no such method",
     False),
    ("closed without answer", [{"close_without_answer": True}], REQUEST_ERROR, True),
    ("body cut off", [{"echo_tag": True, "truncate_body": True,
                       "body": {"result": "success", "arguments": {"pad": "x" * 100}}}],
     REQUEST_ERROR, True),
]


class SecretCase(BinaryCase):
    def assertNoSecret(self, result):
        code, out, err = result
        token = base64.b64encode(("%s:%s" % (USER, SECRET)).encode())
        for form in (SECRET.encode(), token):
            self.assertNotIn(form, out + err)

    def assertFailure(self, result, expected, prefix_only):
        """rc 1 and one log line: `expected`, or (prefix_only) its start with
        a cause after it."""
        code, out, err = result
        self.assertEqual((code, out), (1, b""), err)
        (message,) = log_messages(err)
        if prefix_only:
            self.assertTrue(message.startswith(expected), message)
            self.assertGreater(len(message), len(expected))
        else:
            self.assertEqual(message, expected)


class FakeDaemonSecretsTest(SecretCase):
    def check(self, label, host, port, expected, prefix_only, scheme="http", extra=None):
        """Runs add and remove with the password in either place."""
        for command, args, method in COMMANDS:
            for where, settings, shown in placements(host):
                with self.subTest(label, command=command, password_in=where):
                    env = dict(settings, TX_RPC_PORT=str(port), TX_RPC_USE_HTTPS="false",
                               **no_escape_env())
                    env.update(extra or {})
                    address = "%s://%s:%d/transmission/rpc" % (scheme, shown, port)
                    result = run(args, env)
                    self.assertNoSecret(result)
                    text = expected.format(method=method, address=address).encode()
                    self.assertFailure(result, text, prefix_only)

    def test_failed_answers(self):
        for label, steps, expected, prefix_only in ANSWER_CASES:
            with FakeDaemon(steps) as fake:
                self.check(label, HOST, fake.port, expected, prefix_only)

    def test_tls_to_a_plain_daemon(self):
        with FakeDaemon([{}]) as fake:
            self.check("https to plain http", HOST, fake.port, REQUEST_ERROR, True,
                       scheme="https", extra={"TX_RPC_USE_HTTPS": "true"})

    def test_connection_refused(self):
        self.check("closed port", HOST, free_port(), REQUEST_ERROR, True)

    def test_address_that_fails_the_url_check(self):
        port = free_port()
        for where, settings, shown in placements("bad host"):
            with self.subTest(password_in=where):
                env = dict(settings, TX_RPC_PORT=str(port), TX_RPC_USE_HTTPS="false",
                           **no_escape_env())
                result = run(COMMANDS[0][1], env)
                self.assertNoSecret(result)
                self.assertFailure(result, b"can't build a valid URL: ", True)
                address = '"http://%s:%d/transmission/rpc"' % (shown, port)
                self.assertIn(address.encode(), result[2])


# Passwords holding every character that ends or splits an authority; each
# holds MARK, which must never show.
MARK = "S3cr3t"
ODD_PASSWORDS = ["%s/Pa55" % MARK, "%s?Pa55" % MARK, "%s#Pa55" % MARK, "%s@Pa55" % MARK,
                 "%s:Pa55" % MARK, "12/%s" % MARK, "a/b?c#d@e:%s" % MARK]


class OddPasswordsTest(BinaryCase):
    """A password in TX_RPC_URL that a plain "up to the first '/'" reading
    would cut short: before, `u:pa/ss@127.0.0.1` showed it inside
    `invalid address "…"`."""

    def test_password_in_the_address_never_shows(self):
        with FakeDaemon([{"status": 401}]) as fake:
            for password in ODD_PASSWORDS:
                with self.subTest(password=password):
                    env = dict(TX_RPC_URL="user:%s@127.0.0.1" % password, TX_RPC_USER="",
                               TX_RPC_PASS="", TX_RPC_PORT=str(fake.port),
                               TX_RPC_USE_HTTPS="false", **no_escape_env())
                    code, out, err = run(COMMANDS[1][1], env)
                    self.assertEqual((code, out), (1, b""), err)
                    self.assertNotIn(MARK.encode(), err)
                    (message,) = log_messages(err)
                    if not message.startswith(b"'torrent-get' rpc method failed: HTTP error"):
                        self.assertIn(b"user:***@", message)


class ProxyPasswordsTest(BinaryCase):
    """libcurl's own texts quote a proxy address whole, password and all
    (`Unsupported proxy scheme for 'htp://pu:PW@…'`); on page fetches and
    daemon calls alike, the password must not show."""

    PROXIES = ["htp://pu:%s@127.0.0.1:3128" % MARK, "socks9://pu:%s@127.0.0.1:1" % MARK,
               "http://pu:%s/x@127.0.0.1:1" % MARK, "http://pu:%s%%40x@[::1:1" % MARK]

    def test_page_fetch(self):
        for proxy in self.PROXIES:
            for name in ("HTTPS_PROXY", "https_proxy"):
                with self.subTest(proxy=proxy, variable=name):
                    env = {"TX_RPC_URL": HOST, "TX_RPC_PORT": str(free_port()),
                           "TX_RPC_USE_HTTPS": "false", name: proxy}
                    code, out, err = run(["add", "-distro", "fedora", "-relver", "40"], env)
                    self.assertEqual((code, out), (1, b""), err)
                    self.assertNotIn(MARK.encode(), err)
                    (message,) = fatal_messages(err)
                    self.assertTrue(message.startswith(
                        b'Error while making request: Get "https://torrent.fedoraproject.org": '),
                        message)

    def test_daemon_call(self):
        # A daemon that is not on this machine goes through the proxy; the
        # proxy address is refused before any name is looked up.
        for proxy in self.PROXIES[:2]:
            with self.subTest(proxy=proxy):
                env = {"TX_RPC_URL": "daemon.test", "TX_RPC_PORT": "9091", "TX_RPC_USER": USER,
                       "TX_RPC_PASS": SECRET, "TX_RPC_USE_HTTPS": "false", "HTTP_PROXY": proxy}
                code, out, err = run(COMMANDS[1][1], env)
                self.assertEqual((code, out), (1, b""), err)
                self.assertNotIn(MARK.encode(), err)
                (message,) = log_messages(err)
                self.assertTrue(message.startswith(
                    b"'torrent-get' rpc method failed: request error: "
                    b'Post "http://daemon.test:9091/transmission/rpc": '), message)
                self.assertIn(b"pu:***@127.0.0.1", message)


class PagePasswordsTest(BinaryCase):
    """Redirect targets that carry a password, shown in the page errors."""

    def test_redirect_targets(self):
        tmp = tempfile.TemporaryDirectory(prefix="isoferry-secrets-")
        self.addCleanup(tmp.cleanup)
        routes = Routes()
        proxy = InterceptProxy(TestCA(os.path.join(tmp.name, "ca")), routes).start()
        self.addCleanup(proxy.stop)
        loop = "https://u:%s@mirror.test/loop" % MARK
        routes.add("/loop", Answer(302, headers=[("Location", loop)]), host="mirror.test")
        cases = [
            (loop, b'Get "https://u:***@mirror.test/loop": stopped after 10 redirects'),
            ("https://u:%s/x@[::1/x" % MARK,
             b'Get "https://u:***@[::1/x": the redirect target could not be parsed: '
             b"Port number was not a decimal number between 0 and 65535"),
        ]
        for location, shown in cases:
            with self.subTest(location=location):
                routes.add("/", Answer(302, headers=[("Location", location)]),
                           host="torrent.fedoraproject.org")
                env = dict(proxy.environment(), TX_RPC_URL=HOST, TX_RPC_PORT=str(free_port()),
                           TX_RPC_USE_HTTPS="false")
                code, out, err = run(["add", "-distro", "fedora", "-relver", "40"], env)
                self.assertEqual((code, out), (1, b""), err)
                self.assertNotIn(MARK.encode(), err)
                self.assertEqual(fatal_messages(err), [b"Error while making request: " + shown])


class InvalidHostTest(BinaryCase):
    def test_host_with_an_invalid_escape_is_refused_before_sending(self):
        # libcurl's parser accepts "%zz" as a host; no other parser does.
        with FakeDaemon([{"status": 500}]) as fake:
            for host in ("%zz", "127.0.0.%zz", "a%4"):
                with self.subTest(host=host):
                    env = dict(TX_RPC_URL=host, TX_RPC_PORT=str(fake.port), TX_RPC_USER=USER,
                               TX_RPC_PASS=SECRET, TX_RPC_USE_HTTPS="false", **no_escape_env())
                    code, out, err = run(COMMANDS[0][1], env)
                    self.assertEqual((code, out), (1, b""), err)
                    self.assertEqual(log_messages(err), [
                        b'can\'t build a valid URL: invalid address "http://%s:%d'
                        b'/transmission/rpc": Bad hostname' % (host.encode(), fake.port)])
            self.assertEqual(fake.requests, [])


class RealDaemonSecretsTest(SecretCase):
    """A real daemon whose RPC password is the secret."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="isoferry-secrets-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        # Its own fetches, should it try any, go nowhere.
        cls.daemon = TransmissionDaemon(os.path.join(cls.tmp, "daemon"), username=USER,
                                        password=SECRET, env=no_escape_env()).start()
        cls.addClassCleanup(cls.daemon.stop)

    def env(self, settings, **overrides):
        env = dict(settings, TX_RPC_PORT=str(self.daemon.port), TX_RPC_USE_HTTPS="false",
                   **no_escape_env())
        env.update(overrides)
        return env

    def test_refused_credentials(self):
        for where, settings, _ in placements(HOST):
            with self.subTest(password_in=where):
                # The right password under another user name: 401.
                result = run(COMMANDS[0][1], self.env(settings, TX_RPC_USER="intruder"))
                self.assertNoSecret(result)
                self.assertFailure(result, b"'torrent-add' rpc method failed: "
                                           b"HTTP error 401: Unauthorized", False)

    def test_accepted_credentials_print_nothing(self):
        for where, settings, _ in placements(HOST):
            with self.subTest(password_in=where):
                result = run(COMMANDS[1][1], self.env(settings, TX_RPC_PASS=SECRET))
                self.assertEqual(result, (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
