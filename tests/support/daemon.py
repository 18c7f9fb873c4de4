"""A real transmission-daemon for tests, bound to loopback only.

DHT, LPD, PEX, uTP and port forwarding are off and both the RPC and the
peer port listen on 127.0.0.1, so the daemon never talks to the outside.
Its web fetches go through whatever proxy the caller puts in `env`.

Three generations of the daemon can be started, named by GENERATIONS:
"3" is this machine's own transmission-daemon 3.00 (Debian 12's package);
"4" is Debian 13's 4.1.0-beta.2, which speaks the legacy protocol alone;
"41" is the 4.1.5 of Debian 13's trixie-backports, which speaks JSON-RPC 2.0
as well. scripts/tx4-daemon.sh installs each 4.x into a root of its own
(PREPARED_ROOTS: ISOFERRY_TX4_ROOT and ISOFERRY_TX41_ROOT, by default under
~/.cache/isoferry), from where it is started through that root's dynamic
loader, not in a chroot. program(generation) says how to start one;
TransmissionDaemon(workdir, generation=...) starts it. A developer may skip
a 4.x one (ISOFERRY_SKIP_TX4=1, ISOFERRY_SKIP_TX41=1); require_generation()
then skips the test that needs it, saying so, and fails it when the root was
simply never prepared.
"""

import base64
import http.client
import json
import os
import signal
import socket
import subprocess
import time
import unittest
from dataclasses import dataclass

DAEMON = "/usr/bin/transmission-daemon"
RPC_PATH = "/transmission/rpc"
START_TIMEOUT = 15.0
STOP_GRACE = 5.0

# The daemons the suite can run against, oldest first.
GENERATIONS = ("3", "4", "41")
# Each generation's own result text for a torrent-add of an address that
# answered 404: a test that checks the daemon's words accepts its run's.
FETCH_NOT_FOUND_RESULT = {
    "3": "gotMetadataFromURL: http error 404: Not Found",
    "4": "Couldn't fetch torrent: Not Found (404)",
    "41": "Couldn't fetch torrent: Not Found (404)",
}
# The generation a test run's daemons are, when the test names none: CTest
# runs each module that starts a real daemon once per generation.
GENERATION_VARIABLE = "ISOFERRY_DAEMON_GENERATION"
TX4_SCRIPT = "scripts/tx4-daemon.sh"
_MULTIARCH = "x86_64-linux-gnu"
# "message-level" for info, the level that logs the daemon's start, its RPC
# server and each torrent's steps. 3.00 counts 0 none, 1 error, 2 info,
# 3 debug; 4.x counts 0 off, 1 critical, 2 error, 3 warn, 4 info, 5 debug,
# 6 trace (its 2 would log errors alone).
INFO_MESSAGE_LEVEL = {"3": 2, "4": 4, "41": 4}


@dataclass(frozen=True)
class PreparedRoot:
    """A generation that scripts/tx4-daemon.sh installs in a root of its
    own: `name` in messages, the variable that moves the root and its
    default folder under ~/.cache/isoferry (the script's), the developer's
    variable that skips it, the mark the script writes last, once the
    root's daemon runs, and the command that prepares it."""

    name: str
    root_variable: str
    default_folder: str
    skip_variable: str
    ready_mark: str
    script: str


PREPARED_ROOTS = {
    "4": PreparedRoot("Transmission 4", "ISOFERRY_TX4_ROOT", "trixie-root",
                      "ISOFERRY_SKIP_TX4", ".isoferry-tx4-ready", TX4_SCRIPT),
    "41": PreparedRoot("Transmission 4.1.5", "ISOFERRY_TX41_ROOT", "trixie-backports-root",
                       "ISOFERRY_SKIP_TX41", ".isoferry-tx41-ready", TX4_SCRIPT + " --backports"),
}


class DaemonUnavailable(RuntimeError):
    """The daemon of a generation is not there to be started."""


@dataclass(frozen=True)
class DaemonProgram:
    """How to start one generation's transmission-daemon: `command` is the
    argument vector before the daemon's own options; `root` is the root it
    lives in, None for this machine's own daemon."""

    generation: str
    command: tuple
    root: str = None

    def version(self) -> str:
        """The first line that `--version` prints (3.00 writes it to stderr,
        4.x to stdout), e.g. "transmission-daemon 3.00 (bb6b5a062e)"."""
        done = subprocess.run([*self.command, "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30,
                              env={"PATH": "/usr/bin:/bin", "LANG": "C"})
        lines = (done.stdout + done.stderr).decode("utf-8", "replace").splitlines()
        if done.returncode != 0 or not lines:
            raise DaemonUnavailable(f"{' '.join(self.command)} --version exited with "
                                    f"{done.returncode}: {lines}")
        return lines[0]


def root_directory(generation, environ=None) -> str:
    """Where scripts/tx4-daemon.sh keeps the root of `generation` (one of
    PREPARED_ROOTS): the same default as the script's."""
    prepared = PREPARED_ROOTS[generation]
    environ = os.environ if environ is None else environ
    if environ.get(prepared.root_variable):
        return environ[prepared.root_variable].rstrip("/") or "/"
    cache = environ.get("XDG_CACHE_HOME") or os.path.join(
        environ.get("HOME") or os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "isoferry", prepared.default_folder)


def _check_generation(generation):
    if generation not in GENERATIONS:
        raise ValueError(f"no transmission-daemon generation {generation!r}; "
                         f"there are {', '.join(GENERATIONS)}")


def generations() -> tuple:
    """Every generation the suite runs against, skipped ones included: a
    test loops over these and calls require_generation() for each."""
    return GENERATIONS


def skip_reason(generation, environ=None):
    """Why the developer skips `generation` (its PREPARED_ROOTS skip
    variable set to anything but "" or "0"), or None when it is not
    skipped."""
    _check_generation(generation)
    prepared = PREPARED_ROOTS.get(generation)
    if prepared is None:
        return None
    environ = os.environ if environ is None else environ
    value = environ.get(prepared.skip_variable, "")
    if value in ("", "0"):
        return None
    return f"the {prepared.name} daemon was skipped: {prepared.skip_variable}={value}"


def available_generations(environ=None) -> list:
    """The generations that are not skipped (whether prepared or not)."""
    return [g for g in GENERATIONS if skip_reason(g, environ) is None]


def program(generation="3", environ=None) -> DaemonProgram:
    """How to start `generation`'s daemon. Raises DaemonUnavailable, naming
    the fix, when its root is not ready."""
    _check_generation(generation)
    if generation == "3":
        return DaemonProgram("3", (DAEMON,))
    prepared = PREPARED_ROOTS[generation]
    root = root_directory(generation, environ)
    loader = os.path.join(root, "lib64", "ld-linux-x86-64.so.2")
    binary = os.path.join(root, "usr", "bin", "transmission-daemon")
    libraries = ":".join(os.path.join(root, d, _MULTIARCH) for d in ("usr/lib", "lib"))
    if not os.path.isfile(os.path.join(root, prepared.ready_mark)):
        raise DaemonUnavailable(
            f"the {prepared.name} daemon is not prepared in {root} (no {prepared.ready_mark}): "
            f"run {prepared.script} (scripts/test.sh does), or set "
            f"{prepared.skip_variable}=1 to skip it")
    for path in (loader, binary):
        # The loader is a symbolic link within the root; one that led out of
        # it would start this machine's libraries with the root's daemon.
        real = os.path.realpath(path)
        if not (os.path.isfile(real) and real.startswith(os.path.realpath(root) + os.sep)):
            raise DaemonUnavailable(f"{path} is missing or leads out of {root}: "
                                    f"run {prepared.script} again")
    return DaemonProgram(generation, (loader, "--library-path", libraries, binary), root)


def run_generation(environ=None) -> str:
    """The generation of this test run (GENERATION_VARIABLE, "3" when it
    is unset)."""
    environ = os.environ if environ is None else environ
    generation = environ.get(GENERATION_VARIABLE) or "3"
    _check_generation(generation)
    return generation


def require_generation(generation, environ=None) -> DaemonProgram:
    """program(generation) for a test: raises unittest.SkipTest, with the
    reason, when the developer skips that generation."""
    reason = skip_reason(generation, environ)
    if reason is not None:
        raise unittest.SkipTest(reason)
    return program(generation, environ)


class RpcError(Exception):
    """An RPC call failed: HTTP status other than 200, or result not success."""

    def __init__(self, message, status=None, result=None):
        super().__init__(message)
        self.status = status
        self.result = result


def free_port() -> int:
    """A loopback TCP port that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _minimal_env(workdir, env):
    base = {"PATH": "/usr/bin:/bin", "HOME": workdir, "LANG": "C"}
    base.update(env or {})
    # An inherited NO_PROXY could let a real host bypass our loopback proxy.
    base.setdefault("NO_PROXY", "")
    base.setdefault("no_proxy", "")
    return base


class TransmissionDaemon:
    """One daemon of `generation` (see GENERATIONS) in `workdir`."""

    def __init__(self, workdir, username="tester", password="s3cret", env=None,
                 generation=None):
        """`generation` None is this test run's (run_generation()); a
        generation the developer skips raises unittest.SkipTest."""
        generation = run_generation() if generation is None else generation
        self.program = require_generation(generation)
        self.generation = generation
        self.workdir = os.path.abspath(workdir)
        self.config_dir = os.path.join(self.workdir, "config")
        self.download_dir = os.path.join(self.workdir, "downloads")
        self.log_path = os.path.join(self.workdir, "daemon.log")
        self.username = username
        self.password = password
        self.port = free_port()
        self.peer_port = free_port()
        while self.peer_port == self.port:
            self.peer_port = free_port()
        self.env = _minimal_env(self.workdir, env)
        self._proc = None
        self._log = None
        self._session_id = ""

    # --- lifecycle -------------------------------------------------------

    def settings(self) -> dict:
        return {
            "rpc-enabled": True,
            "rpc-bind-address": "127.0.0.1",
            "rpc-port": self.port,
            "rpc-authentication-required": True,
            "rpc-username": self.username,
            "rpc-password": self.password,
            "rpc-whitelist-enabled": True,
            "rpc-whitelist": "127.0.0.1",
            "rpc-host-whitelist-enabled": False,
            "dht-enabled": False,
            "lpd-enabled": False,
            "pex-enabled": False,
            "utp-enabled": False,
            "port-forwarding-enabled": False,
            "peer-port": self.peer_port,
            "peer-port-random-on-start": False,
            "bind-address-ipv4": "127.0.0.1",
            "bind-address-ipv6": "::1",
            "download-dir": self.download_dir,
            "incomplete-dir-enabled": False,
            "watch-dir-enabled": False,
            "message-level": INFO_MESSAGE_LEVEL[self.generation],
            "scrape-paused-torrents-enabled": False,
            "blocklist-enabled": False,
        }

    def start(self):
        os.makedirs(self.config_dir, exist_ok=True)
        os.makedirs(self.download_dir, exist_ok=True)
        with open(os.path.join(self.config_dir, "settings.json"), "w") as f:
            json.dump(self.settings(), f, indent=2)
        self._log = open(self.log_path, "ab")
        self._proc = subprocess.Popen(
            [*self.program.command, "-f", "-g", self.config_dir],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT,
            env=self.env, cwd=self.workdir, start_new_session=True)
        try:
            self._wait_ready()
        except BaseException:
            self.stop()
            raise
        return self

    def _wait_ready(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self._proc.poll() is not None:
                raise RuntimeError(f"transmission-daemon {self.generation} exited with "
                                   f"{self._proc.returncode}:\n" + self.log_text()[-2000:])
            try:
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=1)
                conn.request("GET", RPC_PATH)
                conn.getresponse().read()
                conn.close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError(f"transmission-daemon {self.generation} RPC did not answer within "
                           f"{START_TIMEOUT}s:\n" + self.log_text()[-2000:])

    def stop(self):
        """SIGTERM the daemon's process group, SIGKILL it if it lingers."""
        proc, self._proc = self._proc, None
        if proc is not None:
            if proc.poll() is None:
                self._signal_group(proc, signal.SIGTERM)
                try:
                    proc.wait(timeout=STOP_GRACE)
                except subprocess.TimeoutExpired:
                    self._signal_group(proc, signal.SIGKILL)
                    proc.wait(timeout=STOP_GRACE)
        if self._log is not None:
            self._log.close()
            self._log = None

    @staticmethod
    def _signal_group(proc, sig):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def log_text(self) -> str:
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    @property
    def pid(self):
        """The running daemon's process id, or None when it is stopped."""
        return self._proc.pid if self._proc else None

    def rpc_env(self) -> dict:
        """The environment our tool reads to reach this daemon."""
        return {
            "TX_RPC_URL": "127.0.0.1",
            "TX_RPC_PORT": str(self.port),
            "TX_RPC_USER": self.username,
            "TX_RPC_PASS": self.password,
            "TX_RPC_USE_HTTPS": "false",
        }

    # --- RPC -------------------------------------------------------------

    def rpc(self, method, arguments=None, auth=None, timeout=10):
        """Call `method`; return its "arguments". `auth` = (user, password)
        overrides the configured credentials (to test rejection)."""
        user, password = auth or (self.username, self.password)
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        body = json.dumps({"method": method, "arguments": arguments or {}}).encode()
        for _ in range(3):  # at most one 409 handshake is expected
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
            try:
                conn.request("POST", RPC_PATH, body=body, headers={
                    "Authorization": "Basic " + token,
                    "Content-Type": "application/json",
                    "X-Transmission-Session-Id": self._session_id})
                resp = conn.getresponse()
                data = resp.read()
            finally:
                conn.close()
            if resp.status == 409:
                self._session_id = resp.getheader("X-Transmission-Session-Id", "")
                continue
            if resp.status != 200:
                raise RpcError(f"{method}: HTTP {resp.status}", status=resp.status)
            reply = json.loads(data)
            if reply.get("result") != "success":
                raise RpcError(f"{method}: {reply.get('result')}", status=200,
                               result=reply.get("result"))
            return reply.get("arguments", {})
        raise RpcError(f"{method}: session id handshake did not settle", status=409)

    def torrents(self) -> list:
        fields = ["id", "name", "hashString", "percentDone", "status",
                  "downloadDir", "error", "errorString", "labels"]
        return self.rpc("torrent-get", {"fields": fields})["torrents"]

    def set_labels(self, hashes, labels):
        """Gives the torrents of `hashes` exactly these labels."""
        self.rpc("torrent-set", {"ids": list(hashes), "labels": list(labels)})

    def labels(self) -> dict:
        """{name: [label, ...]} of every torrent, in the daemon's order."""
        return {t["name"]: t["labels"] for t in self.torrents()}

    def add_magnet(self, link) -> dict:
        return self.rpc("torrent-add", {"filename": link})

    def add_torrent_file(self, path, download_dir=None) -> dict:
        with open(path, "rb") as f:
            args = {"metainfo": base64.b64encode(f.read()).decode()}
        if download_dir is not None:
            args["download-dir"] = download_dir
        return self.rpc("torrent-add", args)

    def wait_complete(self, name, timeout=15.0) -> dict:
        """Poll until torrent `name` is fully verified (percentDone == 1)."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = next((t for t in self.torrents() if t["name"] == name), None)
            if last is not None and last["percentDone"] >= 1:
                return last
            time.sleep(0.1)
        raise TimeoutError(f"torrent {name!r} not complete after {timeout}s: {last}")

    def remove_all(self):
        ids = [t["id"] for t in self.torrents()]
        if ids:
            self.rpc("torrent-remove", {"ids": ids, "delete-local-data": False})
