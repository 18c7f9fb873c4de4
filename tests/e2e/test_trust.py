"""Which certificate authorities a page fetch trusts, through the binary.

SSL_CERT_FILE stands in for the system's bundle file and SSL_CERT_DIR for its
certificate directory, each on its own: setting one leaves the other of the
system's in force. A run is `add -distro fedora -relver 40` whose index page
comes through our intercepting proxy, with a certificate from one CA or
another; the daemon is a fake that would answer the add. Trusted means the
page was asked for over the tunnel and its torrent added; not trusted means
nothing was asked over it, the run ends with the verification error, and the
daemon hears nothing.

The system's own store cannot hold a test CA, so the cases that show which
of the system's two places stays in force run the binary in a private mount
namespace with a store of our own over /etc/ssl/certs (its bundle file
ca-certificates.crt holding one CA, its hashed links another). They need
root and are skipped without it.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from e2e.harness import BINARY, PATH, RUN_TIMEOUT, BinaryCase, fatal_messages
from e2e.test_add_scraped import FEDORA, index_page
from e2e.test_faults import added, fake_daemon_env
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

SYSTEM_STORE = "/etc/ssl/certs"
SYSTEM_BUNDLE = "ca-certificates.crt"
TORRENT = "Fedora-Server-dvd-x86_64-40"
PAGE = index_page("/", [("x", TORRENT + ".torrent")])
UNTRUSTED = (b'Error while making request: Get "https://torrent.fedoraproject.org": '
             b"SSL certificate problem: unable to get local issuer certificate")


def hashed_directory(path, *cas):
    """A certificate directory with the CAs and their `openssl rehash` links."""
    os.makedirs(path)
    for number, ca in enumerate(cas):
        shutil.copy(ca.ca_file, os.path.join(path, "ca-%d.pem" % number))
    subprocess.run(["openssl", "rehash", path], check=True, capture_output=True)
    return path


def plain_directory(path, ca):
    """The CA's file in a directory, without the links OpenSSL looks up."""
    os.makedirs(path)
    shutil.copy(ca.ca_file, os.path.join(path, "ca.pem"))
    return path


def mount_namespaces_work():
    done = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                          capture_output=True)
    return done.returncode == 0


class TrustCase(BinaryCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="isoferry-trust-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        cls.routes = Routes()
        cls.routes.add("/", Answer(200, body=PAGE), host=FEDORA)
        cls.cas = {}
        cls.proxies = {}
        for name in ("test", "other", "system-file", "system-dir"):
            cls.cas[name] = TestCA(os.path.join(cls.tmp, name))
            cls.proxies[name] = InterceptProxy(cls.cas[name], cls.routes).start()
            cls.addClassCleanup(cls.proxies[name].stop)

    def ca_file(self, name):
        return self.cas[name].ca_file

    def fetch(self, proxy_ca, trust, command_prefix=()):
        """One add whose page comes with a certificate from `proxy_ca`; `trust`
        holds SSL_CERT_FILE / SSL_CERT_DIR (nothing else says what to trust)."""
        proxy = self.proxies[proxy_ca]
        mark = len(proxy.log.requests)
        fake = FakeDaemon([added(TORRENT)])
        self.addCleanup(fake.close)
        env = fake_daemon_env(fake.port)
        env.update(proxy.environment())
        for name in ("SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE"):
            env.pop(name, None)
        env.update(trust)
        env["PATH"] = PATH
        done = subprocess.run([*command_prefix, BINARY, "add", "-distro", "fedora",
                               "-relver", "40"], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_TIMEOUT)
        gets = [r.path for r in proxy.log.requests[mark:] if r.method == "GET"]
        return done.returncode, done.stdout, done.stderr, gets, len(fake.requests)

    def assertTrusted(self, outcome, trusted):
        code, out, err, gets, daemon_requests = outcome
        if trusted:
            self.assertEqual((code, out, gets), (0, b"", ["/"]), err)
            self.assertEqual(daemon_requests, 1)  # the torrent-add
        else:
            self.assertEqual((code, out, gets, daemon_requests), (1, b"", [], 0), err)
            self.assertEqual(fatal_messages(err), [UNTRUSTED])


class CertificateVariablesTest(TrustCase):
    """What each combination trusts, with the test CA in one place or another."""

    def test_the_test_ca_is_trusted_where_a_variable_names_it(self):
        d = os.path.join(self.tmp, "dirs")
        test_dir = hashed_directory(os.path.join(d, "test"), self.cas["test"])
        other_dir = hashed_directory(os.path.join(d, "other"), self.cas["other"])
        unhashed = plain_directory(os.path.join(d, "unhashed"), self.cas["test"])
        test_file, other_file = self.ca_file("test"), self.ca_file("other")
        cases = [
            ("neither: the system's roots only", {}, False),
            ("file: the test CA", {"SSL_CERT_FILE": test_file}, True),
            ("file: another CA", {"SSL_CERT_FILE": other_file}, False),
            ("dir: the test CA, hashed", {"SSL_CERT_DIR": test_dir}, True),
            ("dir: the test CA without hash links", {"SSL_CERT_DIR": unhashed}, False),
            ("dir: another CA", {"SSL_CERT_DIR": other_dir}, False),
            ("dir: a list with the test CA second",
             {"SSL_CERT_DIR": "/nonexistent:" + test_dir}, True),
            ("both: file another CA, dir the test CA",
             {"SSL_CERT_FILE": other_file, "SSL_CERT_DIR": test_dir}, True),
            ("both: file the test CA, dir another CA",
             {"SSL_CERT_FILE": test_file, "SSL_CERT_DIR": other_dir}, True),
            ("both: other CAs", {"SSL_CERT_FILE": other_file, "SSL_CERT_DIR": other_dir}, False),
        ]
        for label, trust, trusted in cases:
            with self.subTest(label):
                self.assertTrusted(self.fetch("test", trust), trusted)

    def test_a_certificate_file_that_is_not_there_ends_the_run(self):
        code, out, err, gets, daemon_requests = self.fetch(
            "test", {"SSL_CERT_FILE": "/nonexistent/ca.pem"})
        self.assertEqual((code, out, gets, daemon_requests), (1, b"", [], 0), err)
        self.assertEqual(fatal_messages(err), [
            b'Error while making request: Get "https://torrent.fedoraproject.org": '
            b"error setting certificate file: /nonexistent/ca.pem"])


@unittest.skipUnless(os.getuid() == 0 and mount_namespaces_work(),
                     "needs root and private mount namespaces")
class SystemStoreTest(TrustCase):
    """With a system store of our own: its bundle file holds one CA, its
    hashed directory another. Each variable replaces only its own place."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.store = hashed_directory(os.path.join(cls.tmp, "store"), cls.cas["system-dir"])
        shutil.copy(cls.cas["system-file"].ca_file, os.path.join(cls.store, SYSTEM_BUNDLE))
        cls.own_dir = hashed_directory(os.path.join(cls.tmp, "test-dir"), cls.cas["other"])

    def fetch_with_store(self, proxy_ca, trust):
        prefix = ["unshare", "--mount", "--propagation", "private", "--",
                  "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
                  "sh", self.store, SYSTEM_STORE]
        return self.fetch(proxy_ca, trust, prefix)

    def test_each_variable_replaces_only_its_own_place(self):
        cases = [
            # (variables, {CA of the page's certificate: trusted})
            ({}, {"system-file": True, "system-dir": True, "test": False}),
            ({"SSL_CERT_FILE": self.ca_file("test")},
             {"test": True, "system-file": False, "system-dir": True}),
            ({"SSL_CERT_DIR": self.own_dir},
             {"other": True, "system-file": True, "system-dir": False}),
            ({"SSL_CERT_FILE": self.ca_file("test"), "SSL_CERT_DIR": self.own_dir},
             {"test": True, "other": True, "system-file": False, "system-dir": False}),
            # Set but empty is the same as not set.
            ({"SSL_CERT_FILE": "", "SSL_CERT_DIR": ""},
             {"system-file": True, "system-dir": True}),
        ]
        for trust, outcomes in cases:
            for proxy_ca, trusted in outcomes.items():
                with self.subTest(trust=sorted(trust), page_ca=proxy_ca):
                        self.assertTrusted(self.fetch_with_store(proxy_ca, trust), trusted)


if __name__ == "__main__":
    unittest.main()
