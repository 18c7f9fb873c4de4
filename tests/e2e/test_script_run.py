"""scripts/run.sh and its default daemon, run for real on loopback.

Each case gives the script a home of its own (HOME, XDG_CONFIG_HOME,
XDG_DATA_HOME in a temporary directory), a free RPC port, the built binary
through ISOFERRY_BIN (so nothing is built) and ISOFERRY_NO_INSTALL (so
nothing is installed). The sub-command is `remove` of a release nobody holds:
it needs the daemon and its password, and fetches no page; every proxy
variable names a closed loopback port all the same. Every daemon the script
starts is stopped when the case ends.
"""

import base64
import http.client
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from e2e.harness import BINARY, PATH, TESTS_DIR
from support.daemon import free_port

SCRIPT = os.path.join(os.path.dirname(TESTS_DIR), "scripts", "run.sh")
SCRIPT_TIMEOUT = 60.0
REMOVE = ["remove", "-distro", "fedora", "-relver", "40"]
RESTARTING = b"scripts/run.sh: restarting the default daemon with the current port and password\n"


def held_message(port, holders):
    return ("scripts/run.sh: 127.0.0.1:%d is held by %s, not by the default daemon, so its "
            "password is not sent there. Stop that program, or choose another port: "
            "ISOFERRY_DAEMON_PORT=%d scripts/run.sh ...\n" % (port, holders, port + 1)).encode()


def rpc_status(port, password):
    """HTTP status of a session-get as user isoferry: 409 (the session-id
    handshake) means the password was accepted, 401 that it was not."""
    token = base64.b64encode(b"isoferry:" + password).decode()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        conn.request("POST", "/transmission/rpc", body=b'{"method":"session-get"}',
                     headers={"Authorization": "Basic " + token})
        return conn.getresponse().status
    finally:
        conn.close()


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


_STRANGER = r"""
import socket, sys
host, port, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
family = socket.AF_INET6 if ":" in host else socket.AF_INET
s = socket.socket(family)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if family == socket.AF_INET6:
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
try:
    s.bind((host, port))
except OSError as e:
    print(e, flush=True)
    sys.exit(3)
s.listen()
print("ready", flush=True)
while True:
    c, _ = s.accept()
    with open(log, "ab") as f:
        f.write(b"<connection>")
    c.settimeout(1)
    try:
        while chunk := c.recv(65536):
            with open(log, "ab") as f:
                f.write(chunk)
    except OSError:
        pass
    c.close()
"""


class Stranger:
    """Another program's listener on the port, in a process of its own: it
    records every connection and every byte it is sent, and never answers."""

    def __init__(self, host, port, log):
        self.log = log
        self.proc = subprocess.Popen([sys.executable, "-c", _STRANGER, host, str(port), log],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.name = "%s (pid %d)" % (os.path.basename(sys.executable), self.proc.pid)
        status = self.proc.stdout.readline().strip()
        if status != b"ready":
            self.close()
            raise OSError(status.decode())

    def received(self):
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class CommandLineSampler:
    """Reads every process's /proc/PID/cmdline over and over while it runs."""

    def __init__(self):
        self.seen = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)

    def _sample(self):
        while not self._stop.is_set():
            for entry in os.listdir("/proc"):
                if entry.isdigit():
                    try:
                        with open("/proc/%s/cmdline" % entry, "rb") as f:
                            self.seen.add(f.read())
                    except OSError:
                        pass

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)


class ScriptCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="isoferry-run-sh-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = os.path.join(self.tmp, "config", "isoferry")
        self.settings_path = os.path.join(self.home, "transmission", "settings.json")
        self.port = free_port()
        self.peer_port = free_port()
        dead = "http://127.0.0.1:%d" % free_port()
        self.env = {
            "PATH": PATH, "HOME": self.tmp, "LANG": "C",
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "BUILD_DIR": os.path.join(self.tmp, "no-build"),
            "ISOFERRY_BIN": BINARY, "ISOFERRY_NO_INSTALL": "1",
            "ISOFERRY_DAEMON_PORT": str(self.port),
            "NO_PROXY": "127.0.0.1,localhost,::1", "no_proxy": "127.0.0.1,localhost,::1",
        }
        for name in ("HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"):
            self.env[name] = self.env[name.lower()] = dead
        self.seed_settings()
        self.addCleanup(self.stop_daemons)

    def seed_settings(self):
        """Peers on loopback and a free peer port, before the first start;
        the script keeps every setting that is not its own."""
        os.makedirs(os.path.dirname(self.settings_path))
        with open(self.settings_path, "w") as f:
            json.dump({"peer-port": self.peer_port, "peer-port-random-on-start": False,
                       "bind-address-ipv4": "127.0.0.1", "bind-address-ipv6": "::1",
                       "message-level": 1}, f)

    def run_script(self, args, **env):
        full_env = dict(self.env)
        full_env.update(env)
        full_env = {k: v for k, v in full_env.items() if v is not None}
        done = subprocess.run([SCRIPT, *args], env=full_env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=SCRIPT_TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def password(self):
        with open(os.path.join(self.home, "rpc-password"), "rb") as f:
            return f.read()

    def daemon_pid(self):
        """The pid of the script's running daemon (its pid file), or None."""
        try:
            with open(os.path.join(self.home, "daemon.pid")) as f:
                pid = int(f.read())
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"transmission-daemon" in f.read():
                    return pid
        except (OSError, ValueError):
            pass
        return None

    def stop_daemons(self):
        """--stop-daemon, then SIGKILL whatever daemon of this home is left."""
        self.run_script(["--stop-daemon"])
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmdline = f.read()
            except OSError:
                continue
            if b"transmission-daemon" in cmdline and self.tmp.encode() in cmdline:
                os.kill(int(entry), signal.SIGKILL)

    def assertRemoved(self, result, stderr=b""):
        self.assertEqual(result, (0, b"", stderr))


class StrangerOnThePortTest(ScriptCase):
    """Whoever holds the port first gets neither a connection nor the password."""

    def test_a_listener_that_is_not_the_daemon_is_refused(self):
        cases = [("127.0.0.1", False), ("0.0.0.0", False), ("::", False),
                 # A pid file left from before a reboot, naming the holder.
                 ("127.0.0.1", True)]
        for number, (host, stale_pid_file) in enumerate(cases):
            with self.subTest(host=host, stale_pid_file=stale_pid_file):
                self.port = free_port()
                self.env["ISOFERRY_DAEMON_PORT"] = str(self.port)
                log = os.path.join(self.tmp, "stranger-%d.log" % number)
                try:
                    stranger = Stranger(host, self.port, log)
                except OSError as e:
                    if host != "::":
                        raise
                    self.skipTest("no IPv6 here: %s" % e)
                self.addCleanup(stranger.close)
                pid_file = os.path.join(self.home, "daemon.pid")
                if stale_pid_file:
                    with open(pid_file, "w") as f:
                        f.write("%d\n" % stranger.proc.pid)
                result = self.run_script(REMOVE)
                daemon = self.daemon_pid()
                self.stop_daemons()
                self.assertEqual(result, (1, b"", held_message(self.port, stranger.name)))
                self.assertIsNone(daemon)
                self.assertIsNone(stranger.proc.poll())
                self.assertEqual(stranger.received(), b"")  # no connection at all
                self.assertTrue(os.path.exists(os.path.join(self.home, "rpc-password")))
                if stale_pid_file:
                    os.remove(pid_file)

    def test_stop_daemon_leaves_a_process_that_is_not_the_daemon(self):
        other = subprocess.Popen(["sleep", "60"])
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        os.makedirs(self.home, exist_ok=True)
        with open(os.path.join(self.home, "daemon.pid"), "w") as f:
            f.write("%d\n" % other.pid)
        self.assertEqual(self.run_script(["--stop-daemon"]), (0, b"", b""))
        time.sleep(0.2)
        self.assertIsNone(other.poll())


class DefaultDaemonTest(ScriptCase):
    def test_started_once_then_reused(self):
        self.assertRemoved(self.run_script(REMOVE))
        pid = self.daemon_pid()
        self.assertIsNotNone(pid)
        self.assertEqual(rpc_status(self.port, self.password()), 409)
        self.assertEqual(rpc_status(self.port, b"not-the-password"), 401)
        self.assertRemoved(self.run_script(REMOVE))
        self.assertEqual(self.daemon_pid(), pid)
        for path in (self.home, os.path.dirname(self.settings_path)):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o700, path)
        for name in ("rpc-password", "daemon.state"):
            path = os.path.join(self.home, name)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, path)
        self.assertEqual(self.run_script(["--stop-daemon"]), (0, b"", b""))
        self.assertIsNone(self.daemon_pid())
        self.assertFalse(port_open(self.port))

    def test_runs_at_the_same_moment_share_one_daemon(self):
        # Timers of several distributions fire at once on a first day.
        results = [None] * 3

        def one(i):
            results[i] = self.run_script(REMOVE)
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(results))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(SCRIPT_TIMEOUT)
        self.assertEqual(results, [(0, b"", b"")] * len(results))
        daemons = [p for p in os.listdir("/proc") if p.isdigit()
                   and b"transmission-daemon" in self.read_cmdline(p)
                   and self.tmp.encode() in self.read_cmdline(p)]
        self.assertEqual(daemons, [str(self.daemon_pid())])

    @staticmethod
    def read_cmdline(pid):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def test_a_new_password_and_a_new_port_take_effect(self):
        self.assertRemoved(self.run_script(REMOVE))
        old_password = self.password()
        with open(os.path.join(self.home, "rpc-password"), "wb") as f:
            f.write(b"a-new-password")
        self.assertRemoved(self.run_script(REMOVE), RESTARTING)
        self.assertEqual(rpc_status(self.port, b"a-new-password"), 409)
        self.assertEqual(rpc_status(self.port, old_password), 401)

        new_port = free_port()
        self.assertRemoved(self.run_script(REMOVE, ISOFERRY_DAEMON_PORT=str(new_port)),
                           RESTARTING)
        self.assertEqual(rpc_status(new_port, b"a-new-password"), 409)
        self.assertFalse(port_open(self.port))

        # Every start rewrites the RPC settings and keeps the others.
        self.run_script(["--stop-daemon"])
        with open(self.settings_path) as f:
            settings = json.load(f)
        self.assertEqual(stat.S_IMODE(os.stat(self.settings_path).st_mode), 0o600)
        self.assertEqual({k: settings[k] for k in (
            "rpc-port", "rpc-bind-address", "rpc-authentication-required", "rpc-username",
            "rpc-whitelist-enabled", "rpc-whitelist", "dht-enabled", "lpd-enabled",
            "pex-enabled", "utp-enabled", "port-forwarding-enabled", "peer-port")}, {
            "rpc-port": new_port, "rpc-bind-address": "127.0.0.1",
            "rpc-authentication-required": True, "rpc-username": "isoferry",
            "rpc-whitelist-enabled": True, "rpc-whitelist": "127.0.0.1",
            "dht-enabled": False, "lpd-enabled": False, "pex-enabled": False,
            "utp-enabled": False, "port-forwarding-enabled": False,
            "peer-port": self.peer_port})

    def test_password_is_in_no_process_arguments(self):
        # A stand-in for the binary that records its own command line and
        # environment, then runs the real one with the same arguments.
        record = os.path.join(self.tmp, "binary-run")
        wrapper = os.path.join(self.tmp, "isoferry")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ncat /proc/$$/cmdline >"%s.cmdline"\n'
                    'cat /proc/$$/environ >"%s.environ"\nexec "%s" "$@"\n'
                    % (record, record, BINARY))
        os.chmod(wrapper, 0o755)
        with CommandLineSampler() as sampler:
            self.assertRemoved(self.run_script(REMOVE, ISOFERRY_BIN=wrapper))
            with open(os.path.join(self.home, "rpc-password"), "wb") as f:
                f.write(b"second-password")
            self.assertRemoved(self.run_script(REMOVE, ISOFERRY_BIN=wrapper), RESTARTING)
        password = self.password()
        self.assertTrue(any(b"transmission-daemon" in c for c in sampler.seen))
        with open("/proc/%d/cmdline" % self.daemon_pid(), "rb") as f:
            sampler.seen.add(f.read())
        with open(record + ".cmdline", "rb") as f:
            cmdline = f.read()
        self.assertEqual(cmdline.split(b"\0")[-7:],
                         [wrapper.encode(), *(a.encode() for a in REMOVE), b""])
        for seen in sampler.seen:
            self.assertNotIn(password, seen)
            self.assertNotIn(b"second-password", seen)
        with open(record + ".environ", "rb") as f:
            self.assertIn(b"TX_RPC_PASS=second-password\0", f.read())
        with open("/proc/%d/environ" % self.daemon_pid(), "rb") as f:
            self.assertNotIn(b"second-password", f.read())


class PackagesTest(ScriptCase):
    """What building and the daemon need, found missing: a PATH of this
    machine's programs less some, and stand-ins for the package tools that
    record how they were called and install nothing."""

    def shadow_path(self, without):
        bin_dir = os.path.join(self.tmp, "bin")
        shutil.rmtree(bin_dir, ignore_errors=True)
        os.makedirs(bin_dir)
        for name in os.listdir("/usr/bin"):
            if name not in without and name not in ("apt-get", "dpkg-query", "sudo"):
                os.symlink(os.path.join("/usr/bin", name), os.path.join(bin_dir, name))
        self.apt_log = os.path.join(self.tmp, "apt-get.log")
        stand_ins = {
            # Records its network namespace and arguments.
            "apt-get": '#!/bin/sh\necho "$(readlink /proc/self/ns/net) $*" >>"%s"\n'
                       % self.apt_log,
            "dpkg-query": "#!/bin/sh\nexit 1\n",  # nothing is installed
            "sudo": "#!/bin/sh\necho sudo >>\"%s\"\nexit 1\n" % self.apt_log,
        }
        for name, text in stand_ins.items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        return bin_dir

    def apt_calls(self):
        try:
            with open(self.apt_log) as f:
                return [line.split(" ", 1) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def test_missing_packages_are_named_when_installing_is_off(self):
        cases = [
            ("transmission-daemon", REMOVE, {}, "transmission-daemon"),
            ("python3", REMOVE, {}, "python3 (writes the daemon's settings)"),
            ("cmake", ["list"], {"ISOFERRY_BIN": None}, "cmake"),
            ("pkg-config", ["list"], {"ISOFERRY_BIN": None}, "pkg-config"),
        ]
        for program, args, env, named in cases:
            with self.subTest(program=program):
                path = self.shadow_path({program})
                result = self.run_script(args, PATH=path, **env)
                self.assertEqual(result, (1, b"", (
                    "scripts/run.sh: missing: %s. Install them (Debian: scripts/deps.sh "
                    "--run), or unset ISOFERRY_NO_INSTALL.\n" % named).encode()))
                self.assertEqual(self.apt_calls(), [])
                self.assertFalse(os.path.exists(self.env["BUILD_DIR"]))
                self.assertIsNone(self.daemon_pid())

    def test_nothing_is_installed_when_everything_is_there(self):
        path = self.shadow_path(set())
        self.assertRemoved(self.run_script(REMOVE, PATH=path, ISOFERRY_NO_INSTALL=None))
        self.assertEqual(self.apt_calls(), [])

    def test_packages_are_downloaded_then_installed_without_network(self):
        if os.getuid() != 0:
            self.skipTest("deps.sh installs through sudo when not root")
        path = self.shadow_path({"transmission-daemon"})
        code, out, err = self.run_script(REMOVE, PATH=path, ISOFERRY_NO_INSTALL=None)
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err.decode().splitlines(), [
            "scripts/run.sh: installing what building and the default daemon need "
            "(scripts/deps.sh --run)",
            "scripts/run.sh: still missing after installing: transmission-daemon"])
        our_namespace = os.readlink("/proc/self/ns/net")
        packages = ("build-essential cmake pkg-config libcurl4-openssl-dev libgumbo-dev "
                    "nlohmann-json3-dev ca-certificates transmission-daemon python3")
        options = "-y -qq --no-install-recommends install"
        calls = self.apt_calls()
        self.assertEqual([arguments for _, arguments in calls], [
            "update -qq",
            "%s --download-only %s" % (options, packages),
            "%s --no-download %s" % (options, packages)])
        # Only the install itself runs in a network namespace of its own.
        self.assertEqual([namespace == our_namespace for namespace, _ in calls],
                         [True, True, False])


if __name__ == "__main__":
    unittest.main()
