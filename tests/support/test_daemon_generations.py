"""Checks each generation of the real transmission-daemon that daemon.py
starts: 3.00 of this machine and the two 4.x roots of scripts/tx4-daemon.sh
(Debian 13's 4.1.0-beta.2 and the 4.1.5 of its backports). Each must run the
version it claims, keep to loopback with the settings the suite writes,
answer daemon.py's RPC helper (session id handshake, basic auth) as the
other tests assume, and announce JSON-RPC on its 409 exactly when it speaks
it. Finding the 4.x roots, and skipping one on a developer's word alone, is
checked without a daemon.

Run: cd tests && python3 -m unittest support.test_daemon_generations -v
(inside `unshare --net` with lo up, after scripts/tx4-daemon.sh and
scripts/tx4-daemon.sh --backports; with ISOFERRY_SKIP_TX4=1 or
ISOFERRY_SKIP_TX41=1 the cases of that generation report themselves skipped).
"""

import base64
import http.client
import ipaddress
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from support import daemon, torrent
from support.daemon import (PREPARED_ROOTS, DaemonUnavailable, TransmissionDaemon, program,
                            require_generation, root_directory, skip_reason)
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy
from support.tls import TestCA

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "scripts", "tx4-daemon.sh")
LOADER = "lib64/ld-linux-x86-64.so.2"
BINARY = "usr/bin/transmission-daemon"
# Each prepared generation: the script's arguments that choose its root, and
# that root's default folder and variable.
ROOTS = [("4", [], "trixie-root", "ISOFERRY_TX4_ROOT"),
         ("41", ["--backports"], "trixie-backports-root", "ISOFERRY_TX41_ROOT")]


def _fake_root(path, generation="4", ready=True, binary=True, loader_target=None):
    """A directory shaped like the script's root of `generation`, with
    stand-in files."""
    os.makedirs(os.path.join(path, "usr/lib64"))
    os.makedirs(os.path.join(path, "usr/lib/x86_64-linux-gnu"))
    os.makedirs(os.path.join(path, "usr/bin"))
    os.symlink("usr/lib64", os.path.join(path, "lib64"))
    os.symlink("usr/lib", os.path.join(path, "lib"))
    with open(os.path.join(path, "usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"), "w"):
        pass
    os.symlink(loader_target or "../lib/x86_64-linux-gnu/ld-linux-x86-64.so.2",
               os.path.join(path, "usr/lib64/ld-linux-x86-64.so.2"))
    if binary:
        with open(os.path.join(path, BINARY), "w"):
            pass
    if ready:
        with open(os.path.join(path, PREPARED_ROOTS[generation].ready_mark), "w") as f:
            f.write("transmission-daemon 4.0.0 (stand-in)\n")
    return path


def _script(*args, environ):
    return subprocess.run(["bash", SCRIPT, *args], capture_output=True,
                          env={"PATH": "/usr/bin:/bin", **environ}, timeout=30)


class PreparationTest(unittest.TestCase):
    """Where each 4.x daemon is looked for, and when it counts as missing."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="isoferry-gen-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def test_root_is_found_where_the_script_puts_it(self):
        for generation, args, folder, variable in ROOTS:
            other = next(v for g, _, _, v in ROOTS if g != generation)
            cases = [
                ({"HOME": "/h"}, f"/h/.cache/isoferry/{folder}"),
                ({"HOME": "/h", "XDG_CACHE_HOME": "/c"}, f"/c/isoferry/{folder}"),
                ({"HOME": "/h", "XDG_CACHE_HOME": ""}, f"/h/.cache/isoferry/{folder}"),
                ({"HOME": "/h", "XDG_CACHE_HOME": "/c", variable: "/r/tx4/"}, "/r/tx4"),
                ({"HOME": "/h", variable: ""}, f"/h/.cache/isoferry/{folder}"),
                # The other root's variable moves that root alone.
                ({"HOME": "/h", other: "/r/other"}, f"/h/.cache/isoferry/{folder}"),
            ]
            for environ, expected in cases:
                with self.subTest(generation=generation, environ=environ):
                    self.assertEqual(root_directory(generation, environ), expected)
                    done = _script(*args, "--root", environ=environ)
                    self.assertEqual((done.returncode, done.stdout.decode(), done.stderr),
                                     (0, expected + "\n", b""))

    def test_the_script_refuses_words_it_does_not_know(self):
        usage = b"usage: scripts/tx4-daemon.sh [--backports] [--root | --check]\n"
        for args in (["--help"], ["--root", "--check"], ["--root", "--backports"],
                     ["--backports", "--backports"], ["--backports", "--root", "x"]):
            with self.subTest(args=args):
                done = _script(*args, environ={"HOME": self.tmp})
                self.assertEqual((done.returncode, done.stdout, done.stderr), (2, b"", usage))

    def test_each_4x_generation_is_skipped_by_its_own_variable_only(self):
        cases = [
            ({}, []),
            ({"ISOFERRY_SKIP_TX4": "", "ISOFERRY_SKIP_TX41": ""}, []),
            ({"ISOFERRY_SKIP_TX4": "0", "ISOFERRY_SKIP_TX41": "0"}, []),
            ({"ISOFERRY_SKIP_TX4": "1"}, [("4", "Transmission 4", "ISOFERRY_SKIP_TX4=1")]),
            ({"ISOFERRY_SKIP_TX4": "yes"}, [("4", "Transmission 4", "ISOFERRY_SKIP_TX4=yes")]),
            ({"ISOFERRY_SKIP_TX41": "1"},
             [("41", "Transmission 4.1.5", "ISOFERRY_SKIP_TX41=1")]),
            ({"ISOFERRY_SKIP_TX4": "1", "ISOFERRY_SKIP_TX41": "2"},
             [("4", "Transmission 4", "ISOFERRY_SKIP_TX4=1"),
              ("41", "Transmission 4.1.5", "ISOFERRY_SKIP_TX41=2")]),
        ]
        for environ, skipped in cases:
            with self.subTest(environ=environ):
                self.assertIsNone(skip_reason("3", environ))
                reasons = {g: f"the {name} daemon was skipped: {named}"
                           for g, name, named in skipped}
                for generation in ("4", "41"):
                    self.assertEqual(skip_reason(generation, environ), reasons.get(generation))
                self.assertEqual(daemon.available_generations(environ),
                                 [g for g in ("3", "4", "41") if g not in reasons])
        self.assertEqual(daemon.generations(), ("3", "4", "41"))

    def test_unknown_generation_is_refused(self):
        for generation in ("2", "5", "4.x", "4.1", "4.1.5", "42", "", None, 4, 41):
            with self.subTest(generation=generation):
                with self.assertRaises(ValueError):
                    program(generation)
                with self.assertRaises(ValueError):
                    skip_reason(generation)
                if generation is not None:  # None is the run's generation
                    with self.assertRaises(ValueError):
                        TransmissionDaemon(self.tmp, generation=generation)

    def test_the_run_names_its_generation(self):
        cases = [({}, "3"), ({daemon.GENERATION_VARIABLE: ""}, "3"),
                 ({daemon.GENERATION_VARIABLE: "3"}, "3"),
                 ({daemon.GENERATION_VARIABLE: "4"}, "4"),
                 ({daemon.GENERATION_VARIABLE: "41"}, "41")]
        for environ, generation in cases:
            with self.subTest(environ=environ):
                self.assertEqual(daemon.run_generation(environ), generation)
        for value in ("2", "4.x", " 4", "4.1.5", "41 "):
            with self.subTest(value=value):
                with self.assertRaises(ValueError):
                    daemon.run_generation({daemon.GENERATION_VARIABLE: value})

    def test_unfinished_roots_are_not_started(self):
        for generation, args, _, variable in ROOTS:
            prepared = PREPARED_ROOTS[generation]
            other = next(g for g, _, _, _ in ROOTS if g != generation)
            cases = [
                ("missing", lambda p: p,
                 f"is not prepared in {{root}} (no {prepared.ready_mark})"),
                ("empty", lambda p: os.makedirs(p) or p, "is not prepared in {root}"),
                ("interrupted", lambda p: _fake_root(p, generation, ready=False),
                 "is not prepared in {root}"),
                # Ready for the other daemon, which is not this one.
                ("the other's", lambda p: _fake_root(p, other), "is not prepared in {root}"),
                ("no daemon", lambda p: _fake_root(p, generation, binary=False),
                 f"{{root}}/{BINARY} is missing or leads out of {{root}}"),
                ("host loader", lambda p: _fake_root(p, generation,
                                                     loader_target="/lib64/ld-linux-x86-64.so.2"),
                 f"{{root}}/{LOADER} is missing or leads out of {{root}}"),
            ]
            for name, make, message in cases:
                with self.subTest(generation=generation, case=name):
                    root = make(os.path.join(self.tmp, generation, name.replace(" ", "-")))
                    environ = {variable: root}
                    for call in (program, require_generation):
                        with self.assertRaises(DaemonUnavailable) as cm:
                            call(generation, environ)
                        self.assertIn(message.format(root=root), str(cm.exception))
                        self.assertIn("run " + prepared.script, str(cm.exception))
                    check = _script(*args, "--check", environ={"HOME": self.tmp, **environ})
                    self.assertEqual((check.returncode, check.stdout), (1, b""))

    def test_ready_root_is_started_through_its_own_loader(self):
        for generation, _, _, variable in ROOTS:
            root = _fake_root(os.path.join(self.tmp, generation), generation)
            expected = (os.path.join(root, LOADER), "--library-path",
                        f"{root}/usr/lib/x86_64-linux-gnu:{root}/lib/x86_64-linux-gnu",
                        os.path.join(root, BINARY))
            skip_variable = PREPARED_ROOTS[generation].skip_variable
            for skip in ("", "0"):
                with self.subTest(generation=generation, skip=skip):
                    environ = {variable: root, skip_variable: skip}
                    for call in (program, require_generation):
                        got = call(generation, environ)
                        self.assertEqual((got.generation, got.command, got.root),
                                         (generation, expected, root))

    def test_skipped_generation_is_skipped_even_where_it_is_ready(self):
        for generation, _, _, variable in ROOTS:
            prepared = PREPARED_ROOTS[generation]
            for root in (os.path.join(self.tmp, generation + "-none"),
                         _fake_root(os.path.join(self.tmp, generation), generation)):
                with self.subTest(generation=generation, root=root):
                    environ = {variable: root, prepared.skip_variable: "1"}
                    with self.assertRaises(unittest.SkipTest) as cm:
                        require_generation(generation, environ)
                    self.assertEqual(str(cm.exception),
                                     f"the {prepared.name} daemon was skipped: "
                                     f"{prepared.skip_variable}=1")
                    self.assertEqual(require_generation("3", environ).command,
                                     (daemon.DAEMON,))


def _inet_sockets(pid):
    """[(protocol, state, address, port)] of the process's TCP and UDP sockets."""
    inodes = set()
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    found = []
    for protocol in ("tcp", "tcp6", "udp", "udp6"):
        with open(f"/proc/net/{protocol}") as f:
            rows = [line.split() for line in f.readlines()[1:]]
        for row in rows:
            if row[9] not in inodes:
                continue
            hex_address, hex_port = row[1].split(":")
            raw = bytes.fromhex(hex_address)
            # The kernel prints each 32-bit word in host (little-endian) order.
            raw = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
            found.append((protocol, row[3], ipaddress.ip_address(raw), int(hex_port, 16)))
    return found


def _is_loopback(address):
    mapped = getattr(address, "ipv4_mapped", None)
    return (mapped or address).is_loopback


class GenerationCases:
    """Cases run once per generation; GENERATION names it, VERSION is the
    pattern of its `--version` line, RPC_SEMVER that of the JSON-RPC
    version its 409 announces (None: it speaks the legacy protocol alone)."""

    GENERATION = None
    VERSION = None
    RPC_SEMVER = None

    @classmethod
    def setUpClass(cls):
        cls.program = require_generation(cls.GENERATION)
        cls.tmp = tempfile.mkdtemp(prefix=f"isoferry-tx{cls.GENERATION}-")
        cls.daemon = TransmissionDaemon(cls.tmp, generation=cls.GENERATION)
        try:
            cls.daemon.start()
        except BaseException:
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def post(self, headers, source="127.0.0.1", destination="127.0.0.1",
             body=b'{"method":"session-get"}'):
        """(status, headers, body) of one POST from `source`, a session-get
        unless `body` says otherwise."""
        conn = http.client.HTTPConnection(destination, self.daemon.port, timeout=10,
                                          source_address=(source, 0))
        try:
            conn.request("POST", daemon.RPC_PATH, body=body, headers=headers)
            resp = conn.getresponse()
            return resp.status, resp, resp.read()
        finally:
            conn.close()

    def basic(self, user, password):
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        return {"Authorization": "Basic " + token}

    def test_runs_the_version_of_its_generation(self):
        line = self.program.version()
        self.assertRegex(line, self.VERSION)
        self.assertEqual(self.daemon.rpc("session-get")["version"],
                         line[len("transmission-daemon "):])

    def test_session_reports_the_settings_written(self):
        session = self.daemon.rpc("session-get")
        expected = {
            "dht-enabled": False,
            "lpd-enabled": False,
            "pex-enabled": False,
            "utp-enabled": False,
            "port-forwarding-enabled": False,
            "blocklist-enabled": False,
            "peer-port-random-on-start": False,
            "incomplete-dir-enabled": False,
            "peer-port": self.daemon.peer_port,
            "download-dir": self.daemon.download_dir,
        }
        self.assertEqual({key: session.get(key, "absent") for key in expected}, expected)

    def test_every_socket_is_on_loopback(self):
        sockets = _inet_sockets(self.daemon.pid)
        listening = {(p, port) for p, state, _, port in sockets if p.startswith("tcp")
                     and state == "0A"}
        self.assertLessEqual({("tcp", self.daemon.port), ("tcp", self.daemon.peer_port)},
                             listening, sockets)
        self.assertEqual([s for s in sockets if not _is_loopback(s[2])], [], sockets)

    def test_rpc_answers_its_address_and_whitelist_only(self):
        cases = [
            ("127.0.0.1", "127.0.0.1", 401),
            ("127.0.0.2", "127.0.0.1", 403),   # rpc-whitelist: 127.0.0.1 only
            ("127.0.0.1", "127.0.0.2", ConnectionRefusedError),  # rpc-bind-address
        ]
        for source, destination, expected in cases:
            with self.subTest(source=source, destination=destination):
                if isinstance(expected, int):
                    self.assertEqual(self.post({}, source, destination)[0], expected)
                else:
                    with self.assertRaises(expected):
                        self.post({}, source, destination)

    def test_session_id_handshake(self):
        auth = self.basic(self.daemon.username, self.daemon.password)
        status, resp, _ = self.post(auth)
        session_id = resp.getheader("X-Transmission-Session-Id")
        self.assertEqual(status, 409)
        self.assertRegex(session_id, r"^\S{16,}$")
        cases = [
            ("the daemon's id", session_id, 200),
            ("no id", None, 409),
            ("a made-up id", "x" * len(session_id), 409),
            ("the daemon's id again", session_id, 200),
        ]
        for name, sent, expected in cases:
            with self.subTest(name):
                headers = dict(auth)
                if sent is not None:
                    headers["X-Transmission-Session-Id"] = sent
                status, resp, body = self.post(headers)
                self.assertEqual(status, expected, body)
                self.assertEqual(resp.getheader("X-Transmission-Session-Id"),
                                 session_id if expected == 409 else None)
                if expected == 200:
                    self.assertEqual(json.loads(body)["result"], "success")
        # The helper settles a stale id in one more round trip.
        self.daemon._session_id = "stale"
        self.assertIn("version", self.daemon.rpc("session-get"))
        self.assertEqual(self.daemon._session_id, session_id)

    def test_the_handshake_announces_json_rpc_where_it_is_spoken(self):
        # What the client's choice of dialect rests on: the header on the
        # 409, and, where it is there, JSON-RPC answers of the same version.
        auth = self.basic(self.daemon.username, self.daemon.password)
        status, resp, _ = self.post(auth)
        self.assertEqual(status, 409)
        announced = resp.getheader("X-Transmission-Rpc-Version")
        if self.RPC_SEMVER is None:
            self.assertIsNone(announced)
            return
        self.assertRegex(announced, self.RPC_SEMVER)
        auth["X-Transmission-Session-Id"] = resp.getheader("X-Transmission-Session-Id")
        request = {"jsonrpc": "2.0", "method": "session_get",
                   "params": {"fields": ["rpc_version_semver"]}}
        cases = [
            ("id 0", {**request, "id": 0}, 200,
             {"jsonrpc": "2.0", "result": {"rpc_version_semver": announced}, "id": 0}),
            ("a notification", request, 204, None),
            ("a legacy name", {**request, "method": "session-get", "id": 7}, 200,
             {"jsonrpc": "2.0", "error": {"code": -32601, "message": "Method not found"},
              "id": 7}),
        ]
        for name, sent, expected_status, expected in cases:
            with self.subTest(name):
                status, _, body = self.post(auth, body=json.dumps(sent).encode())
                self.assertEqual(status, expected_status, body)
                self.assertEqual(json.loads(body) if body else None, expected)

    def test_basic_auth(self):
        user, password = self.daemon.username, self.daemon.password
        cases = [
            ("right", self.basic(user, password), 409),
            ("wrong password", self.basic(user, password + "x"), 401),
            ("wrong user", self.basic(user + "x", password), 401),
            ("swapped", self.basic(password, user), 401),
            ("empty password", self.basic(user, ""), 401),
            ("no header", {}, 401),
            ("not basic", {"Authorization": "Bearer " + password}, 401),
        ]
        for name, headers, expected in cases:
            with self.subTest(name):
                status, resp, _ = self.post(headers)
                self.assertEqual(status, expected)
                self.assertEqual(resp.getheader("WWW-Authenticate"),
                                 'Basic realm="Transmission"' if expected == 401 else None)

    def test_log_is_kept_at_info_level(self):
        # At info level both generations say where they serve RPC; 4.x would
        # not at 3.00's info number, which is its error level. The daemon
        # buffers its log until it stops, so this one has a daemon of its own.
        with TransmissionDaemon(os.path.join(self.tmp, "log"),
                                generation=self.GENERATION) as own:
            self.assertIn("version", own.rpc("session-get"))
        self.assertIn(f"Serving RPC and Web requests on 127.0.0.1:{own.port}/transmission/",
                      own.log_text())

    def test_fetches_go_through_the_proxy_it_is_given(self):
        # The e2e tests serve every torrent file from a loopback proxy that
        # the daemon must use, trusting the test CA, and nothing else.
        host = "cdimage.example.org"
        data_path = os.path.join(self.tmp, "proxy", "made-up.torrent")
        os.makedirs(os.path.dirname(data_path))
        info_hash = torrent.make_torrent(data_path, "made-up.img", b"\x5a" * 40000)
        routes = Routes().add_file("/pub/made-up.torrent", data_path, host=host)
        routes.add("/pub/missing.torrent", Answer(404, body=b"not here"), host=host)
        ca = TestCA(os.path.join(self.tmp, "proxy", "ca"))
        cases = [
            (f"https://{host}/pub/made-up.torrent", "torrent-added"),
            (f"https://{host}/pub/missing.torrent", "404"),
            (f"http://{host}/pub/made-up.torrent", "torrent-duplicate"),
        ]
        with InterceptProxy(ca, routes) as proxy:
            env = proxy.environment()
            env["NO_PROXY"] = env["no_proxy"] = ""
            with TransmissionDaemon(os.path.join(self.tmp, "proxied"), env=env,
                                    generation=self.GENERATION) as own:
                for url, expected in cases:
                    with self.subTest(url=url):
                        try:
                            added = own.rpc("torrent-add", {"filename": url})
                        except daemon.RpcError as e:
                            self.assertIn(expected, e.result)
                        else:
                            self.assertEqual(added[expected]["hashString"], info_hash)
            fetched = [(r.method, r.host, r.path) for r in proxy.log.requests]
        self.assertEqual(fetched, [("CONNECT", host, f"{host}:443"),
                                   ("GET", host, "/pub/made-up.torrent"),
                                   ("GET", host, "/pub/missing.torrent"),
                                   ("GET", host, "/pub/made-up.torrent")])


class Generation3Test(GenerationCases, unittest.TestCase):
    GENERATION = "3"
    VERSION = r"^transmission-daemon 3\.00 \([0-9a-f]+\)$"


class Generation4Test(GenerationCases, unittest.TestCase):
    GENERATION = "4"
    VERSION = r"^transmission-daemon 4\.\d+\.\d+(-[0-9a-z.]+)? \([0-9a-f]+\)$"


class Generation41Test(GenerationCases, unittest.TestCase):
    GENERATION = "41"
    # A final release: 4.1.0-beta.2 is the other root's, without JSON-RPC.
    VERSION = r"^transmission-daemon 4\.[1-9]\d*\.\d+ \([0-9a-f]+\)$"
    RPC_SEMVER = r"^([6-9]|\d{2,})\.\d+\.\d+$"


if __name__ == "__main__":
    unittest.main()
