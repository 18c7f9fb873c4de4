"""A throwaway certificate authority for loopback TLS servers in tests.

Keys and certificates are made with the openssl command line so that the
suite needs nothing beyond the standard library. Several processes may share
one CA directory (a proxy and an HTTPS server, say): the CA is created once
under a file lock and reused after that; leaf certificates live in a private
sub-directory per TestCA instance so that writers never collide.
"""

import fcntl
import ipaddress
import os
import re
import secrets
import ssl
import subprocess
import tempfile
import threading

CA_DAYS = 10

_CA_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
CN = isoferry test CA {tag}
[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
"""

_LEAF_EXTENSIONS = """\
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = {san}
"""

_EC_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]


def _openssl(*args):
    """Runs openssl quietly; raises with its stderr when it fails."""
    done = subprocess.run(["openssl", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], done.stderr))


def _is_ip(name):
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return False


def subject_alt_names(names):
    """SAN value for the names: IP literals as IP:, everything else DNS:."""
    return ",".join(("IP:" if _is_ip(n) else "DNS:") + n for n in names)


class TestCA:
    """A CA in `directory` (ca.pem + ca.key) that signs server certificates.

    A second TestCA in another directory is a different, untrusted CA.
    """

    __test__ = False  # not a test case, whatever test runners think

    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        os.makedirs(self.directory, exist_ok=True)
        self._key = os.path.join(self.directory, "ca.key")
        self._lock = threading.Lock()
        self._leaves = {}
        with open(os.path.join(self.directory, ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not (os.path.exists(self.ca_file) and os.path.exists(self._key)):
                self._create_ca()
        self._leaf_dir = tempfile.mkdtemp(prefix="leaves-", dir=self.directory)

    @property
    def ca_file(self):
        return os.path.join(self.directory, "ca.pem")

    def _create_ca(self):
        config = os.path.join(self.directory, "ca.cnf")
        with open(config, "w") as f:
            f.write(_CA_CONFIG.format(tag=secrets.token_hex(4)))
        key_tmp, pem_tmp = self._key + ".tmp", self.ca_file + ".tmp"
        _openssl("req", "-x509", "-config", config, *_EC_KEY,
                 "-keyout", key_tmp, "-out", pem_tmp,
                 "-days", str(CA_DAYS), "-sha256")
        # Key first: whoever sees ca.pem can rely on ca.key being there.
        os.replace(key_tmp, self._key)
        os.replace(pem_tmp, self.ca_file)

    def cert_for(self, *names):
        """(certfile, keyfile) of a leaf for the DNS names / IP literals."""
        if not names:
            raise ValueError("cert_for needs at least one name")
        names = tuple(names)
        with self._lock:
            if names not in self._leaves:
                self._leaves[names] = self._sign_leaf(names)
            return self._leaves[names]

    def _sign_leaf(self, names):
        stem = os.path.join(self._leaf_dir,
                            re.sub(r"[^A-Za-z0-9.-]", "_", "+".join(names)))
        cert, key, csr, ext = (stem + s for s in (".pem", ".key", ".csr", ".ext"))
        with open(ext, "w") as f:
            f.write(_LEAF_EXTENSIONS.format(san=subject_alt_names(names)))
        common_name = names[0] if len(names[0]) <= 64 else "leaf"
        _openssl("req", "-new", *_EC_KEY, "-keyout", key, "-out", csr,
                 "-subj", "/CN=" + common_name.replace("/", "_"))
        _openssl("x509", "-req", "-in", csr, "-CA", self.ca_file,
                 "-CAkey", self._key, "-set_serial", str(secrets.randbits(63)),
                 "-days", str(CA_DAYS), "-sha256",
                 "-extfile", ext, "-extensions", "leaf", "-out", cert)
        return cert, key

    def server_context(self, *names, alpn=True):
        """A server SSLContext presenting a leaf for the names."""
        certfile, keyfile = self.cert_for(*names)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certfile, keyfile)
        if alpn:
            context.set_alpn_protocols(["http/1.1"])
        return context

    def trust_environment(self):
        """Variables that make a child process trust only this CA: OpenSSL's
        default file, and the bundle curl users (transmission-daemon) read."""
        return {"SSL_CERT_FILE": self.ca_file, "CURL_CA_BUNDLE": self.ca_file}

    def client_context(self):
        """A client SSLContext that trusts only this CA (for tests)."""
        return ssl.create_default_context(cafile=self.ca_file)
