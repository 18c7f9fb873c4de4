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
import random
import re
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
DEPS = os.path.join(os.path.dirname(TESTS_DIR), "scripts", "deps.sh")
POLICY = "/usr/sbin/policy-rc.d"
SCRIPT_TIMEOUT = 60.0
NOBODY = 65534  # the uid of user nobody, another user than root
REMOVE = ["remove", "-distro", "fedora", "-relver", "40"]
RESTARTING = b"scripts/run.sh: restarting the default daemon with the current port and password\n"
NOTHING_STOPPED = b"scripts/run.sh: no default daemon was running; nothing was stopped\n"
RUN_PACKAGES = ("build-essential cmake pkg-config libcurl4-openssl-dev libgumbo-dev "
                "nlohmann-json3-dev ca-certificates transmission-daemon python3")
NOT_STARTED = ("scripts/deps.sh: Debian's transmission-daemon service was installed but not "
               "started (/usr/sbin/policy-rc.d refused it). It is enabled: from the next boot it "
               "holds port 9091, beside the default daemon of scripts/run.sh on 9092. To keep it "
               "off: systemctl disable transmission-daemon")


def started_message(pid, port, peer_port, home, downloads):
    """What the script says when it has started its daemon."""
    return ("scripts/run.sh: started the default daemon (transmission-daemon, pid %d) on "
            "127.0.0.1:%d, RPC user isoferry; it keeps running, and seeding, after this run\n"
            "scripts/run.sh:   its configuration: %s/transmission\n"
            "scripts/run.sh:   its RPC password:  %s/rpc-password\n"
            "scripts/run.sh:   its downloads:     %s\n"
            "scripts/run.sh:   its peer port:     %d (TCP and UDP)\n"
            "scripts/run.sh:   to stop it:        scripts/run.sh --stop-daemon\n"
            % (pid, port, home, home, downloads, peer_port)).encode()


def stopped_message(pid, port):
    return ("scripts/run.sh: stopped the default daemon (transmission-daemon, pid %d, "
            "127.0.0.1:%d)\n" % (pid, port)).encode()


def held_message(port, holders, hint=""):
    return ("scripts/run.sh: 127.0.0.1:%d is held by %s, not by the default daemon, so its "
            "password is not sent there. Stop that program%s, or choose another port: "
            "ISOFERRY_DAEMON_PORT=%d scripts/run.sh ...\n"
            % (port, holders, hint, port + 1)).encode()


def stale_message(pid_file, pid, why):
    return ("scripts/run.sh: %s names pid %d, which has the default daemon's command line but "
            "%s; the file is stale\n" % (pid_file, pid, why)).encode()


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
if len(sys.argv) > 4:
    # Takes on the command line that follows, as ps and /proc show it.
    fields = open("/proc/self/stat").read().rsplit(")", 1)[1].split()
    start, end = int(fields[45]), int(fields[46])
    words = b"\0".join(word.encode() for word in sys.argv[4:]) + b"\0"
    with open("/proc/self/mem", "r+b", buffering=0) as mem:
        mem.seek(start)
        mem.write(words.ljust(end - start, b"\0"))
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
    records every connection and every byte it is sent, and never answers.
    It may show another `command_line`, and run as `user` (by uid)."""

    def __init__(self, host, port, log, command_line=(), user=None):
        self.log = log
        command = [sys.executable, "-c", _STRANGER, host, str(port), log, *command_line]
        self.proc = subprocess.Popen(as_user(user) + command,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        shown = command_line[0] if command_line else sys.executable
        self.name = "%s (pid %d)" % (os.path.basename(shown), self.proc.pid)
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


def as_user(uid):
    """The words that run a command as user `uid` (none for this user)."""
    if uid is None:
        return []
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"]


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


def quiet_port():
    """A loopback TCP port below the ephemeral range that is free now. The
    script's daemon is started and stopped on the same port many times in a
    test; a port of the ephemeral range may meanwhile be taken by any
    connection of the tests running beside it, as its source port."""
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
    while True:
        port = random.randrange(max(1024, low - 12000), low)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port


class ScriptCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="isoferry-run-sh-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = os.path.join(self.tmp, "config", "isoferry")
        self.settings_path = os.path.join(self.home, "transmission", "settings.json")
        self.port = quiet_port()
        self.peer_port = quiet_port()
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

    def run_script(self, args, script=SCRIPT, sbin=None, user=None, **env):
        """(status, stdout, stderr) of the script, as `user` (by uid); with
        `sbin`, in a private mount namespace where that folder is /usr/sbin."""
        command = as_user(user) + [script, *args]
        if sbin is not None:
            command = ["unshare", "--mount", "--propagation", "private", "--", "bash", "-c",
                       'mount --bind "$0" /usr/sbin && exec "$@"', sbin, *command]
        done = subprocess.run(command, env=self.script_env(env), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=SCRIPT_TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def start_script(self, args, **env):
        """The script running in the background, its output in pipes."""
        return subprocess.Popen([SCRIPT, *args], env=self.script_env(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def script_env(self, env):
        """The case's environment with `env` over it (None unsets)."""
        full_env = dict(self.env)
        full_env.update(env)
        return {k: v for k, v in full_env.items() if v is not None}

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

    def started(self, port=None):
        """What the script says once it has started the daemon now running."""
        return started_message(self.daemon_pid(), port or self.port, self.peer_port, self.home,
                               os.path.join(self.tmp, "data", "isoferry", "downloads"))

    def assertRemoved(self, result, stderr=b""):
        self.assertEqual(result, (0, b"", stderr))

    def assertStarted(self, result, before=b"", port=None):
        """A run that started the daemon, said so after `before`, and succeeded."""
        self.assertEqual(result, (0, b"", before + self.started(port)))

    def shadow_path(self, without):
        """A PATH of this machine's programs less `without`, with stand-ins
        for the package tools that record how they were called and install
        nothing (dpkg-query finds nothing installed, sudo refuses)."""
        bin_dir = os.path.join(self.tmp, "bin")
        shutil.rmtree(bin_dir, ignore_errors=True)
        os.makedirs(bin_dir)
        for name in os.listdir("/usr/bin"):
            if name not in without and name not in ("apt-get", "dpkg-query", "sudo"):
                os.symlink(os.path.join("/usr/bin", name), os.path.join(bin_dir, name))
        self.apt_log = os.path.join(self.tmp, "apt-get.log")
        if os.path.exists(self.apt_log):
            os.remove(self.apt_log)
        stand_ins = {
            # Records its network namespace, the answer of the service policy
            # in force (as a package script asks it) and its arguments; an
            # install ends with APT_INSTALL_STATUS.
            "apt-get": '#!/bin/sh\nanswer=none\nif [ -x %s ]; then %s transmission-daemon start '
                       '>/dev/null 2>&1; answer=$?; fi\n'
                       'echo "$(readlink /proc/self/ns/net) policy=$answer $*" >>"%s"\n'
                       'case "$*" in *--no-download*) exit "${APT_INSTALL_STATUS:-0}" ;; esac\n'
                       % (POLICY, POLICY, self.apt_log),
            "dpkg-query": "#!/bin/sh\nexit 1\n",  # nothing is installed
            "sudo": "#!/bin/sh\necho sudo >>\"%s\"\nexit 1\n" % self.apt_log,
        }
        for name, text in stand_ins.items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        return bin_dir

    def apt_calls(self):
        """(network namespace, policy answer, arguments) of each apt-get call."""
        try:
            with open(self.apt_log) as f:
                return [tuple(line.split(" ", 2)) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []


class StrangerOnThePortTest(ScriptCase):
    """Whoever holds the port first gets neither a connection nor the password."""

    def test_a_listener_that_is_not_the_daemon_is_refused(self):
        cases = [("127.0.0.1", False), ("0.0.0.0", False), ("::", False),
                 # A pid file left from before a reboot, naming the holder.
                 ("127.0.0.1", True)]
        for number, (host, stale_pid_file) in enumerate(cases):
            with self.subTest(host=host, stale_pid_file=stale_pid_file):
                self.port = quiet_port()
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

    def imitation(self):
        """The pid file, and the command line of the default daemon for a
        process that imitates it. Another user's process takes root to start:
        skips when not root; user nobody may pass through the case's folder."""
        if os.getuid() != 0:
            self.skipTest("a process of another user needs root to start")
        os.chmod(self.tmp, 0o711)
        pid_file = os.path.join(self.home, "daemon.pid")
        return pid_file, ("transmission-daemon", "-g", os.path.dirname(self.settings_path),
                          "-x", pid_file)

    def test_a_pid_with_the_daemons_command_line_is_trusted_only_if_it_is_the_daemon(self):
        # The daemon died leaving its pid file, and its pid went to a process
        # that shows the daemon's command line and holds the port.
        pid_file, command_line = self.imitation()
        logs = os.path.join(self.tmp, "logs")
        os.makedirs(logs)
        os.chown(logs, NOBODY, NOBODY)
        daemon_program = os.path.realpath(shutil.which("transmission-daemon", path=PATH))
        hint = (" (if it is Debian's transmission-daemon service: systemctl disable --now "
                "transmission-daemon)")
        for user in (NOBODY, None):
            with self.subTest(user=user):
                self.assertStarted(self.run_script(REMOVE))
                os.kill(self.daemon_pid(), signal.SIGKILL)
                while self.daemon_pid() is not None:
                    time.sleep(0.1)
                stranger = Stranger("127.0.0.1", self.port, os.path.join(logs, str(user)),
                                    command_line, user)
                self.addCleanup(stranger.close)
                with open(pid_file, "w") as f:
                    f.write("%d\n" % stranger.proc.pid)
                why = ("belongs to user nobody" if user else "runs %s, not %s" % (
                    os.readlink("/proc/%d/exe" % stranger.proc.pid), daemon_program))
                self.assertEqual(self.run_script(["status"]), (1, b"", (
                    stale_message(pid_file, stranger.proc.pid, why)
                    + held_message(self.port, stranger.name, hint))))
                self.assertEqual(stranger.received(), b"")  # no connection at all
                stranger.close()
                os.remove(pid_file)

    def test_stop_daemon_of_an_ordinary_user_leaves_a_pid_that_is_not_its_own(self):
        pid_file, command_line = self.imitation()
        for folder in ("config", "data"):
            os.makedirs(os.path.join(self.tmp, folder), exist_ok=True)
            for top, folders, files in os.walk(os.path.join(self.tmp, folder)):
                for name in [top] + [os.path.join(top, f) for f in folders + files]:
                    os.chown(name, NOBODY, NOBODY)
        stranger = Stranger("127.0.0.1", self.port, os.path.join(self.tmp, "stranger.log"),
                            command_line)
        self.addCleanup(stranger.close)
        with open(pid_file, "w") as f:
            f.write("%d\n" % stranger.proc.pid)
        # A copy of the script that the other user can read wherever this
        # checkout lies (a clone in a folder of mode 700, say).
        scripts = os.path.join(self.tmp, "scripts")
        os.makedirs(scripts, mode=0o755)
        script = shutil.copy(SCRIPT, scripts)
        os.chmod(scripts, 0o755)
        os.chmod(script, 0o755)
        self.assertEqual(self.run_script(["--stop-daemon"], script=script, user=NOBODY), (0, b"", (
            stale_message(pid_file, stranger.proc.pid, "belongs to user root")
            + NOTHING_STOPPED)))
        self.assertIsNone(stranger.proc.poll())

    def test_stop_daemon_leaves_a_process_that_is_not_the_daemon(self):
        other = subprocess.Popen(["sleep", "60"])
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        os.makedirs(self.home, exist_ok=True)
        with open(os.path.join(self.home, "daemon.pid"), "w") as f:
            f.write("%d\n" % other.pid)
        self.assertEqual(self.run_script(["--stop-daemon"]), (0, b"", NOTHING_STOPPED))
        time.sleep(0.2)
        self.assertIsNone(other.poll())


class DefaultDaemonTest(ScriptCase):
    def test_started_once_then_reused(self):
        self.assertStarted(self.run_script(REMOVE))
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
        self.assertEqual(self.run_script(["--stop-daemon"]),
                         (0, b"", stopped_message(pid, self.port)))
        self.assertIsNone(self.daemon_pid())
        self.assertFalse(port_open(self.port))
        self.assertEqual(self.run_script(["--stop-daemon"]), (0, b"", NOTHING_STOPPED))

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
        # One of them started the daemon and said so; the others used it.
        self.assertEqual(sorted(results), sorted([(0, b"", self.started())]
                                                 + [(0, b"", b"")] * (len(results) - 1)))
        daemons = [p for p in os.listdir("/proc") if p.isdigit()
                   and b"transmission-daemon" in self.read_cmdline(p)
                   and self.tmp.encode() in self.read_cmdline(p)]
        self.assertEqual(daemons, [str(self.daemon_pid())])

    def test_the_port_is_read_as_decimal_digits(self):
        # Leading zeros change nothing, as for the binary's TX_RPC_PORT.
        for given in ("0%d" % self.port, "00%d" % self.port):
            with self.subTest(given=given):
                self.assertStarted(self.run_script(REMOVE, ISOFERRY_DAEMON_PORT=given))
                self.assertEqual(rpc_status(self.port, self.password()), 409)
                self.stop_daemons()
        # What is no port from 1 to 65535 is refused before anything starts.
        for given in ("0", "000", "65536", "0065536", "12345678901234567890", "9092x", "-1",
                      " 9092", "0x2384"):
            with self.subTest(given=given):
                self.assertEqual(self.run_script(REMOVE, ISOFERRY_DAEMON_PORT=given), (1, b"", (
                    'scripts/run.sh: ISOFERRY_DAEMON_PORT must be a port number from 1 to '
                    '65535, not "%s"\n' % given).encode()))
                self.assertIsNone(self.daemon_pid())

    def test_a_restart_or_a_stop_waits_for_the_runs_that_use_the_daemon(self):
        # The first run's binary waits for the gate, then runs the real one.
        entered, gate = os.path.join(self.tmp, "entered"), os.path.join(self.tmp, "gate")
        held = os.path.join(self.tmp, "isoferry-held")
        with open(held, "w") as f:
            f.write('#!/bin/sh\n: >"%s"\nfor _ in $(seq 600); do [ -e "%s" ] && break; '
                    'sleep 0.1; done\nexec "%s" "$@"\n' % (entered, gate, BINARY))
        os.chmod(held, 0o755)
        new_port = quiet_port()
        cases = [
            ("restarting", REMOVE, {"ISOFERRY_DAEMON_PORT": str(new_port)},
             lambda pid: RESTARTING + self.started(new_port)),
            ("stopping", ["--stop-daemon"], {}, lambda pid: stopped_message(pid, self.port)),
        ]
        for what, args, env, rest in cases:
            with self.subTest(what=what):
                for path in (entered, gate):
                    if os.path.exists(path):
                        os.remove(path)
                first = self.start_script(REMOVE, ISOFERRY_BIN=held)
                self.addCleanup(first.kill)
                for _ in range(600):
                    if os.path.exists(entered) or first.poll() is not None:
                        break
                    time.sleep(0.1)
                pid, started_first = self.daemon_pid(), self.started()
                second = self.start_script(args, **env)
                self.addCleanup(second.kill)
                self.assertEqual(second.stderr.readline(), (
                    "scripts/run.sh: waiting for the runs of isoferry that use the default "
                    "daemon to end before %s it\n" % what).encode())
                with open(gate, "w"):
                    pass
                out, err = first.communicate(timeout=SCRIPT_TIMEOUT)
                self.assertEqual((first.returncode, out, err), (0, b"", started_first))
                out, err = second.communicate(timeout=SCRIPT_TIMEOUT)
                self.assertEqual((second.returncode, out, err), (0, b"", rest(pid)))
                self.stop_daemons()

    def test_a_daemon_locked_by_wrong_passwords_is_named_and_restarted(self):
        self.assertStarted(self.run_script(REMOVE))
        pid = self.daemon_pid()
        for _ in range(100):  # as another local user could
            self.assertEqual(rpc_status(self.port, b"a-guess"), 401)
        self.assertEqual(rpc_status(self.port, self.password()), 403)
        self.assertEqual(self.run_script(REMOVE), (1, b"", (
            "scripts/run.sh: the default daemon on 127.0.0.1:%d refuses every request, with "
            "the right password too: after 100 wrong passwords (a program on this machine has "
            "been trying them on its port) it answers 403 \"Too many unsuccessful login "
            "attempts\" until it restarts. To restart it: scripts/run.sh --restart-daemon\n"
            % self.port).encode()))
        restarting = ("scripts/run.sh: restarting the default daemon (pid %d)\n" % pid).encode()
        self.assertStarted(self.run_script(["--restart-daemon"]), restarting)
        self.assertNotEqual(self.daemon_pid(), pid)
        self.assertRemoved(self.run_script(REMOVE))
        # With no daemon running, a restart is a start.
        self.run_script(["--stop-daemon"])
        self.assertStarted(self.run_script(["--restart-daemon"]))

    @staticmethod
    def read_cmdline(pid):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def test_a_new_password_and_a_new_port_take_effect(self):
        self.assertStarted(self.run_script(REMOVE))
        old_password = self.password()
        with open(os.path.join(self.home, "rpc-password"), "wb") as f:
            f.write(b"a-new-password")
        self.assertStarted(self.run_script(REMOVE), RESTARTING)
        self.assertEqual(rpc_status(self.port, b"a-new-password"), 409)
        self.assertEqual(rpc_status(self.port, old_password), 401)

        new_port = quiet_port()
        self.assertStarted(self.run_script(REMOVE, ISOFERRY_DAEMON_PORT=str(new_port)),
                           RESTARTING, port=new_port)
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
            self.assertStarted(self.run_script(REMOVE, ISOFERRY_BIN=wrapper))
            with open(os.path.join(self.home, "rpc-password"), "wb") as f:
                f.write(b"second-password")
            self.assertStarted(self.run_script(REMOVE, ISOFERRY_BIN=wrapper), RESTARTING)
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


class SubcommandsTest(ScriptCase):
    """Which words get the default daemon: a stand-in for the binary records
    the environment it is given, and where no daemon is wanted none may be
    needed (the PATH has no transmission-daemon)."""

    def recording_binary(self):
        self.environ_record = os.path.join(self.tmp, "binary-environ")
        wrapper = os.path.join(self.tmp, "isoferry-stand-in")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ntr "\\0" "\\n" </proc/$$/environ >"%s"\n' % self.environ_record)
        os.chmod(wrapper, 0o755)
        return wrapper

    def daemon_settings_seen(self):
        """The TX_RPC_ variables the binary was started with."""
        with open(self.environ_record) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines()
                        if line.startswith("TX_RPC_"))

    def test_every_subcommand_that_talks_to_a_daemon_gets_the_default_one(self):
        wrapper = self.recording_binary()
        for args in (["status"], ["status", "-json"], ["status", "-distro", "rocky"],
                     ["follow", "-n", "-distro", "debian"], ["follow", "-distro", "rocky", "-now"],
                     ["add", "-distro", "fedora", "-relver", "40"], REMOVE):
            with self.subTest(args=args):
                self.assertStarted(self.run_script(args, ISOFERRY_BIN=wrapper))
                self.assertEqual(self.daemon_settings_seen(), {
                    "TX_RPC_URL": "127.0.0.1", "TX_RPC_PORT": str(self.port),
                    "TX_RPC_USER": "isoferry", "TX_RPC_PASS": self.password().decode(),
                    "TX_RPC_USE_HTTPS": "false"})
                self.stop_daemons()

    def test_words_that_send_nothing_need_no_daemon(self):
        wrapper = self.recording_binary()
        path = self.shadow_path({"transmission-daemon"})
        for args in ([], ["list"], ["-h"], ["bogus"], ["status", "-h"], ["add", "-h"],
                     ["follow", "--help"], ["remove", "-distro", "debian", "-help"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_script(args, ISOFERRY_BIN=wrapper, PATH=path),
                                 (0, b"", b""))
                self.assertEqual(self.daemon_settings_seen(), {})
                self.assertIsNone(self.daemon_pid())

    def test_a_daemon_of_ones_own_is_used_as_it_is(self):
        wrapper = self.recording_binary()
        path = self.shadow_path({"transmission-daemon"})
        # An empty port is set all the same (an env file's unset variable):
        # the user's settings go to the binary as they are.
        for port in ("1", ""):
            mine = {"TX_RPC_URL": "127.0.0.1", "TX_RPC_PORT": port, "TX_RPC_USER": "me",
                    "TX_RPC_PASS": "mine", "TX_RPC_USE_HTTPS": "false"}
            for args in (["status"], ["follow", "-n", "-distro", "rocky"]):
                with self.subTest(args=args, port=port):
                    self.assertEqual(
                        self.run_script(args, ISOFERRY_BIN=wrapper, PATH=path, **mine),
                        (0, b"", b""))
                    self.assertEqual(self.daemon_settings_seen(), mine)
                    self.assertIsNone(self.daemon_pid())

    def test_an_empty_port_reaches_the_binary_which_refuses_it(self):
        code, out, err = self.run_script(["status"], TX_RPC_URL="127.0.0.1", TX_RPC_PORT="",
                                         TX_RPC_USER="me", TX_RPC_PASS="mine")
        self.assertEqual((code, out), (1, b""))
        self.assertRegex(err, rb'^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d TX_RPC_PORT: unsigned number: '
                              rb'parsing "": invalid syntax\n$')
        self.assertIsNone(self.daemon_pid())
        self.assertFalse(os.path.exists(os.path.join(self.home, "rpc-password")))


# One shell in a network namespace of its own, so the ports are the real
# defaults whatever runs beside: another program holds 127.0.0.1:9091 (and
# records every byte), then run.sh removes and reports on its default
# daemon, the binary reports once more with the settings run.sh gave it, and
# --stop-daemon stops the daemon.
BESIDE_A_HOLDER = r"""
set -u
ip link set lo up
python3 -c "$STRANGER" 127.0.0.1 9091 "$OUT/holder.log" >"$OUT/holder.ready" &
holder=$!
for _ in $(seq 100); do
  grep -q . "$OUT/holder.ready" && break
  sleep 0.1
done
step() {  # NAME COMMAND...
  local name=$1
  shift
  "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  echo $? >"$OUT/$name.rc"
}
step remove "$SCRIPT" remove -distro debian
step status "$SCRIPT" status
step direct env TX_RPC_URL=127.0.0.1 TX_RPC_PORT=9092 TX_RPC_USER=isoferry   TX_RPC_PASS="$(cat "$XDG_CONFIG_HOME/isoferry/rpc-password")" TX_RPC_USE_HTTPS=false   "$ISOFERRY_BIN" status
cat /proc/net/tcp >"$OUT/listening"
step stop "$SCRIPT" --stop-daemon
cat /proc/net/tcp >"$OUT/listening-after"
kill "$holder"
wait "$holder" || true
"""


class BesideAnotherDaemonTest(ScriptCase):
    """The default daemon on 127.0.0.1:9092 while another program holds 9091,
    as Debian's transmission-daemon service does once its package is there."""

    def test_remove_and_status_use_the_default_daemon_and_nothing_reaches_the_holder(self):
        if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
            self.skipTest("no private network namespace here")
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        env = dict(self.env, OUT=out, SCRIPT=SCRIPT, STRANGER=_STRANGER,
                   PATH=PATH + ":/usr/sbin:/sbin")
        del env["ISOFERRY_DAEMON_PORT"]
        done = subprocess.run(["unshare", "--net", "bash", "-c", BESIDE_A_HOLDER], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

        def result(name):
            with open(os.path.join(out, name + ".rc")) as f:
                code = int(f.read())
            with open(os.path.join(out, name + ".out"), "rb") as f, \
                    open(os.path.join(out, name + ".err"), "rb") as g:
                return code, f.read(), g.read()

        with open(os.path.join(out, "holder.ready")) as f:
            self.assertEqual(f.read(), "ready\n")
        remove = result("remove")
        pid = int(re.search(rb"pid (\d+)", remove[2]).group(1))
        self.assertEqual(remove, (0, b"", started_message(
            pid, 9092, self.peer_port, self.home,
            os.path.join(self.tmp, "data", "isoferry", "downloads"))))
        status, direct = result("status"), result("direct")
        self.assertEqual(direct[0], 0)
        self.assertTrue(direct[1].startswith(b"distribution "), direct)
        self.assertEqual(status, direct)
        self.assertEqual(result("stop"), (0, b"", stopped_message(pid, 9092)))
        rpc_ports = {9091, 9092}
        self.assertEqual(listeners(os.path.join(out, "listening")) & rpc_ports, {9091, 9092})
        self.assertEqual(listeners(os.path.join(out, "listening-after")) & rpc_ports, {9091})
        # Not a connection, so not a byte of the password either.
        self.assertFalse(os.path.exists(os.path.join(out, "holder.log")))
        self.assertFalse(os.path.exists("/proc/%d" % pid) and
                         b"transmission-daemon" in DefaultDaemonTest.read_cmdline(pid))


# Holds the ports it is given ("tcp:HOST:PORT" listens, "udp:HOST:PORT" is
# bound) until it is killed; writes "ready" to the file it is given first.
_BINDER = r"""
import socket, sys, time
ready, *places = sys.argv[1:]
held = []
for place in places:
    kind, host, port = place.split(":")
    s = socket.socket(type=socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
    s.bind((host, int(port)))
    if kind == "tcp":
        s.listen()
    held.append(s)
with open(ready, "w") as f:
    f.write("ready\n")
time.sleep(3600)
"""

# One start and stop of the default daemon in a network namespace of its
# own, beside a program that holds Debian's peer port 51413 (TCP and UDP),
# 51414 (UDP) and 51415 (TCP, 127.0.0.1 only). The daemon opens its peer
# port at start: the listeners are read once that port is open (or after
# 10 s).
PEER_PORTS = r"""
set -u
ip link set lo up
python3 -c "$BINDER" "$OUT/binder.ready" tcp:0.0.0.0:51413 udp:0.0.0.0:51413 \
  udp:0.0.0.0:51414 tcp:127.0.0.1:51415 &
binder=$!
for _ in $(seq 100); do
  grep -q . "$OUT/binder.ready" 2>/dev/null && break
  sleep 0.1
done
"$SCRIPT" remove -distro fedora -relver 40 >"$OUT/start.out" 2>"$OUT/start.err"
echo $? >"$OUT/start.rc"
for _ in $(seq 100); do
  grep -q ":$(printf %04X "$EXPECTED") 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.1
done
cat /proc/net/tcp >"$OUT/listening"
"$SCRIPT" --stop-daemon >/dev/null 2>&1
kill "$binder"
wait "$binder" || true
"""


class PeerPortTest(ScriptCase):
    """The peer port: the one saved before while it is free, else the first
    free one above Debian's 51413; said at start, and written down."""

    def test_the_peer_port_is_a_free_one_and_not_debians(self):
        if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
            self.skipTest("no private network namespace here")
        cases = [(None, 51416), (51413, 51416), (51414, 51416), (51415, 51416),
                 (self.peer_port, self.peer_port)]
        for saved, expected in cases:
            with self.subTest(saved=saved):
                with open(self.settings_path, "w") as f:
                    json.dump({"bind-address-ipv4": "127.0.0.1", "bind-address-ipv6": "::1",
                               "message-level": 1,
                               **({} if saved is None else {"peer-port": saved})}, f)
                out = tempfile.mkdtemp(dir=self.tmp)
                env = dict(self.env, OUT=out, SCRIPT=SCRIPT, BINDER=_BINDER,
                           EXPECTED=str(expected), PATH=PATH + ":/usr/sbin:/sbin")
                done = subprocess.run(["unshare", "--net", "bash", "-c", PEER_PORTS], env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(os.path.join(out, "start.err"), "rb") as f:
                    said = f.read()
                pid = int(re.search(rb"pid (\d+)", said).group(1))
                self.assertEqual(said, started_message(
                    pid, self.port, expected, self.home,
                    os.path.join(self.tmp, "data", "isoferry", "downloads")))
                with open(self.settings_path) as f:
                    settings = json.load(f)
                self.assertEqual((settings["peer-port"], settings["peer-port-random-on-start"]),
                                 (expected, False))
                self.assertIn(expected, listeners(os.path.join(out, "listening")))


def listeners(path):
    """The ports listened on in a copy of /proc/net/tcp."""
    with open(path) as f:
        rows = [line.split() for line in f.read().splitlines()[1:]]
    return {int(row[1].split(":")[1], 16) for row in rows if row[3] == "0A"}


# A stand-in for cmake: it records its arguments, configures by writing a
# cache (and fails after it, as cmake does, when CONFIGURE_FAILS is set),
# and builds a stand-in binary with a few lines of make's, or fails when
# CMAKE_FAILS is set.
FAKE_CMAKE = r"""#!/bin/sh
echo "$*" >>"$CMAKE_LOG"
if [ "$1" = -S ]; then
  echo "# stand-in" >"$4/CMakeCache.txt"
  if [ -n "${CONFIGURE_FAILS:-}" ]; then
    echo "CMake Error at CMakeLists.txt:12 (find_package): no CURL"
    exit 1
  fi
  echo "-- Configuring done"
  exit 0
fi
build=$2
if [ -n "${CMAKE_FAILS:-}" ]; then
  echo "[ 50%] Building CXX object CMakeFiles/isoferry.dir/src/main.cpp.o"
  echo "src/main.cpp:1:1: error: stand-in failure"
  echo "make: *** [all] Error 2"
  exit 2
fi
if [ ! -x "$build/isoferry" ]; then
  echo "[ 50%] Building CXX object CMakeFiles/isoferry.dir/src/main.cpp.o"
  echo "In file included from src/main.cpp:1:"
  echo "[100%] Linking CXX executable isoferry"
  printf '#!/bin/sh\necho "built isoferry $*"\n' >"$build/isoferry"
  chmod 755 "$build/isoferry"
fi
echo "[100%] Built target isoferry"
"""


class BuildTest(ScriptCase):
    """run.sh's own build, through a stand-in cmake: its progress lines on
    standard error, nothing when there is nothing to build, the end of the
    build's output when it fails."""

    def setUp(self):
        super().setUp()
        self.path = self.shadow_path({"cmake"})
        with open(os.path.join(self.path, "cmake"), "w") as f:
            f.write(FAKE_CMAKE)
        os.chmod(os.path.join(self.path, "cmake"), 0o755)
        self.build = self.env["BUILD_DIR"]
        self.cmake_log = os.path.join(self.tmp, "cmake.log")
        self.env.update(PATH=self.path, CMAKE_LOG=self.cmake_log)
        del self.env["ISOFERRY_BIN"]

    def cmake_calls(self):
        with open(self.cmake_log) as f:
            return f.read().splitlines()

    def test_first_build_shows_its_progress_and_later_runs_are_quiet(self):
        building = ("scripts/run.sh: building isoferry in %s (the first time takes a few "
                    "minutes)\n" % self.build).encode()
        progress = (b"[ 50%] Building CXX object CMakeFiles/isoferry.dir/src/main.cpp.o\n"
                    b"[100%] Linking CXX executable isoferry\n")
        self.assertEqual(self.run_script(["list"]),
                         (0, b"built isoferry list\n", building + progress))
        self.assertEqual(self.run_script(["list"]), (0, b"built isoferry list\n", b""))
        root = os.path.dirname(os.path.dirname(SCRIPT))
        jobs = str(len(os.sched_getaffinity(0)))
        self.assertEqual(self.cmake_calls(), [
            "-S %s -B %s -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DISOFERRY_MANPAGE=OFF"
            % (root, self.build),
            "--build %s --target isoferry -j %s" % (self.build, jobs),
            "--build %s --target isoferry -j %s" % (self.build, jobs)])

    def test_a_failed_configure_is_made_again_next_time(self):
        log = os.path.join(self.build, "run-sh-build.log")
        code, out, err = self.run_script(["list"], CONFIGURE_FAILS="1")
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err.decode().splitlines()[1:], [
            "CMake Error at CMakeLists.txt:12 (find_package): no CURL",
            "scripts/run.sh: configuring the build failed; its whole output is in " + log])
        self.assertEqual(self.run_script(["list"])[:2], (0, b"built isoferry list\n"))
        self.assertEqual([call.split()[0] for call in self.cmake_calls()],
                         ["-S", "-S", "--build"])

    def test_a_failed_build_shows_the_end_of_its_output(self):
        log = os.path.join(self.build, "run-sh-build.log")
        code, out, err = self.run_script(["list"], CMAKE_FAILS="1")
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err.decode().splitlines(), [
            "scripts/run.sh: building isoferry in %s (the first time takes a few minutes)"
            % self.build,
            "[ 50%] Building CXX object CMakeFiles/isoferry.dir/src/main.cpp.o",
            "-- Configuring done",
            "[ 50%] Building CXX object CMakeFiles/isoferry.dir/src/main.cpp.o",
            "src/main.cpp:1:1: error: stand-in failure",
            "make: *** [all] Error 2",
            "scripts/run.sh: building isoferry failed; its whole output is in " + log])


class PackagesTest(ScriptCase):
    """What building and the daemon need, found missing: a PATH of this
    machine's programs less some, and stand-ins for the package tools that
    record how they were called and install nothing (ScriptCase.shadow_path).
    Where deps.sh installs, /usr/sbin is a folder of the case's own, in a
    private mount namespace, so the service policy it writes there is the
    case's to read."""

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
        self.assertStarted(self.run_script(REMOVE, PATH=path, ISOFERRY_NO_INSTALL=None))
        self.assertEqual(self.apt_calls(), [])

    def private_sbin(self, policy=None):
        """An empty folder to stand for /usr/sbin, holding `policy` as the
        machine's own policy-rc.d; skips where it cannot be mounted."""
        if os.getuid() != 0:
            self.skipTest("deps.sh installs through sudo when not root")
        if subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("no private mount namespace here")
        sbin = os.path.join(self.tmp, "sbin")
        shutil.rmtree(sbin, ignore_errors=True)
        os.makedirs(sbin)
        if policy is not None:
            with open(os.path.join(sbin, "policy-rc.d"), "w") as f:
                f.write(policy)
            os.chmod(os.path.join(sbin, "policy-rc.d"), 0o755)
        return sbin

    def test_packages_are_downloaded_then_installed_without_network(self):
        sbin = self.private_sbin()
        path = self.shadow_path({"transmission-daemon"})
        code, out, err = self.run_script(REMOVE, PATH=path, ISOFERRY_NO_INSTALL=None, sbin=sbin)
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err.decode().splitlines(), [
            "scripts/run.sh: installing what building and the default daemon need "
            "(scripts/deps.sh --run)",
            "scripts/deps.sh: installing 9 Debian package(s): " + RUN_PACKAGES,
            NOT_STARTED,
            "scripts/run.sh: still missing after installing: transmission-daemon"])
        our_namespace = os.readlink("/proc/self/ns/net")
        options = "-y -qq --no-install-recommends install"
        calls = self.apt_calls()
        self.assertEqual([arguments for _, _, arguments in calls], [
            "update -qq",
            "%s --download-only %s" % (options, RUN_PACKAGES),
            "%s --no-download %s" % (options, RUN_PACKAGES)])
        # Only the install itself runs in a network namespace of its own, and
        # under a policy that refuses every service start.
        self.assertEqual([(namespace == our_namespace, policy) for namespace, policy, _ in calls],
                         [(True, "policy=none"), (True, "policy=none"), (False, "policy=101")])
        self.assertEqual(os.listdir(sbin), [])

    def test_the_service_policy_is_written_only_when_none_is_there(self):
        own_policy = "#!/bin/sh\n# the machine's own\nexit 0\n"
        installing = "scripts/deps.sh: installing 9 Debian package(s): " + RUN_PACKAGES + "\n"
        let_start = ("scripts/deps.sh: Debian's transmission-daemon service was installed, and "
                     "this machine's /usr/sbin/policy-rc.d let it start: it holds port 9091. "
                     "To stop it: systemctl disable --now transmission-daemon\n")
        cases = [
            # (the machine's policy, the install's status) -> status, what is
            # said, the policy the download and the install ran under, the
            # policy after
            (None, 0, 0, installing + NOT_STARTED + "\n", "none", "101", None),
            (own_policy, 0, 0, installing + let_start, "0", "0", own_policy),
            # However the install ends, the policy written for it goes.
            (None, 100, 100, installing, "none", "101", None),
        ]
        for policy, install_status, status, said, download, install, after in cases:
            with self.subTest(policy=policy, install_status=install_status):
                sbin = self.private_sbin(policy)
                path = self.shadow_path(set())
                code, out, err = self.run_script(["--run"], script=DEPS, sbin=sbin, PATH=path,
                                                 APT_INSTALL_STATUS=str(install_status))
                self.assertEqual((code, out.decode(), err), (status, said, b""))
                self.assertEqual([policy for _, policy, _ in self.apt_calls()],
                                 ["policy=" + download] * 2 + ["policy=" + install])
                self.assertEqual(self.read_policy(sbin), after)

    def test_nothing_to_install_writes_no_policy_and_says_nothing(self):
        sbin = self.private_sbin()
        path = self.shadow_path(set())
        with open(os.path.join(path, "dpkg-query"), "w") as f:
            f.write("#!/bin/sh\nprintf 'install ok installed'\n")
        for args in (["--run"], []):
            with self.subTest(args=args):
                self.assertEqual(self.run_script(args, script=DEPS, sbin=sbin, PATH=path),
                                 (0, b"", b""))
                self.assertEqual(self.apt_calls(), [])
                self.assertEqual(os.listdir(sbin), [])

    @staticmethod
    def read_policy(sbin):
        try:
            with open(os.path.join(sbin, "policy-rc.d")) as f:
                return f.read()
        except FileNotFoundError:
            return None

if __name__ == "__main__":
    unittest.main()
