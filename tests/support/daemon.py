"""A real transmission-daemon (3.00) for tests, bound to loopback only.

DHT, LPD, PEX, uTP and port forwarding are off and both the RPC and the
peer port listen on 127.0.0.1, so the daemon never talks to the outside.
Its web fetches go through whatever proxy the caller puts in `env`.
"""

import base64
import http.client
import json
import os
import signal
import socket
import subprocess
import time

DAEMON = "/usr/bin/transmission-daemon"
RPC_PATH = "/transmission/rpc"
START_TIMEOUT = 15.0
STOP_GRACE = 5.0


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
    def __init__(self, workdir, username="tester", password="s3cret", env=None):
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
            "message-level": 2,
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
            [DAEMON, "-f", "-g", self.config_dir],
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
                raise RuntimeError(f"transmission-daemon exited with {self._proc.returncode}:\n"
                                   + self.log_text()[-2000:])
            try:
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=1)
                conn.request("GET", RPC_PATH)
                conn.getresponse().read()
                conn.close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("transmission-daemon RPC did not answer within "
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
                  "downloadDir", "error", "errorString"]
        return self.rpc("torrent-get", {"fields": fields})["torrents"]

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
