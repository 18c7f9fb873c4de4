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

from e2e.harness import BinaryCase, log_messages, run
from support.daemon import TransmissionDaemon, free_port
from support.fake_daemon import FakeDaemon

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
