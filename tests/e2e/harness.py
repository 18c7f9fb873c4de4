"""Runs the built isoferry binary as a user would, and builds its loopback world.

The binary comes from ISOFERRY_BIN, or ../build/isoferry beside tests/.
Every run gets a minimal environment: what the test passes, plus PATH, so
nothing from the caller's shell (a proxy, a TX_RPC_ setting) leaks in.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if TESTS_DIR not in sys.path:
    sys.path.insert(0, TESTS_DIR)

from support.daemon import TransmissionDaemon  # noqa: E402
from support.http_fixture import Routes  # noqa: E402
from support.intercept_proxy import InterceptProxy  # noqa: E402
from support.tls import TestCA  # noqa: E402

BINARY = os.environ.get("ISOFERRY_BIN") or os.path.join(
    os.path.dirname(TESTS_DIR), "build", "isoferry")
RUN_TIMEOUT = 60.0
PATH = "/usr/local/bin:/usr/bin:/bin"

# Local date and time, then one space, at the start of every log line.
LOG_PREFIX = re.compile(rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ")

ADD_USAGE = (b"Usage of add:\n"
             b"  -distro string\n    \tDistro to add torrents for\n"
             b"  -relver string\n    \tRelease version to add\n")
REMOVE_USAGE = (b"Usage of remove:\n"
                b"  -distro string\n    \tDistro to remove torrents for\n"
                b"  -relver string\n    \tRelease version to remove\n")


def run(args, env=None):
    """(rc, stdout, stderr) of one run of the binary with `args`.

    `args` None starts the program with an argument vector that has no
    entries at all, not even its own name.
    """
    full_env = {"PATH": PATH}
    full_env.update(env or {})
    # A dry run of follow logs the free space of the daemon's folders, which
    # no test fixes; the tests of that line (test_seeding_space.py) set the
    # reserve, and the others see the run without the check.
    if args and args[0] == "follow" and "-n" in args:
        full_env.setdefault("ISOFERRY_MIN_FREE", "0")
    if args is None:
        # Python refuses an empty argv, so a tiny helper calls execv itself.
        command = [sys.executable, "-c", _EXEC_EMPTY, BINARY]
    else:
        command = [BINARY, *args]
    done = subprocess.run(command, env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=RUN_TIMEOUT)
    return done.returncode, done.stdout, done.stderr


_EXEC_EMPTY = (
    "import ctypes, os, sys\n"
    "libc = ctypes.CDLL(None, use_errno=True)\n"
    "libc.execv.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]\n"
    "libc.execv(os.fsencode(sys.argv[1]), (ctypes.c_char_p * 1)(None))\n"
    "sys.exit('execv failed: %s' % os.strerror(ctypes.get_errno()))\n")


def split_log(stderr):
    """[(timestamp, message)] of stderr, which must be whole log lines only.

    Raises AssertionError for any byte that is not part of a log line.
    """
    if not stderr:
        return []
    lines = stderr.split(b"\n")
    if lines.pop() != b"":
        raise AssertionError("stderr does not end with a newline: %r" % stderr)
    out = []
    for line in lines:
        prefix = LOG_PREFIX.match(line)
        if prefix is None:
            raise AssertionError("not a log line: %r (stderr %r)" % (line, stderr))
        out.append((prefix.group().decode().rstrip(" "), line[prefix.end():]))
    return out


def log_messages(stderr):
    """The messages of stderr's log lines, prefix and newline removed."""
    return [message for _, message in split_log(stderr)]


def fatal_messages(stderr):
    """The log messages of a run that ended on an error text with its own
    newline: the fatal log adds another, so an empty line comes last."""
    if not stderr.endswith(b"\n\n"):
        raise AssertionError("no empty line after the error: %r" % stderr)
    return log_messages(stderr[:-1])


class BinaryCase(unittest.TestCase):
    """Assertions on a run's exact output."""

    maxDiff = None

    def assertLog(self, result, rc, messages):
        """Exit status, empty stdout, and stderr made of exactly these log lines."""
        code, out, err = result
        self.assertEqual((code, out), (rc, b""), err)
        self.assertEqual(log_messages(err), list(messages))

    def assertFlagExit(self, result, rc, text):
        """The flag parser's own output: no timestamp, nothing on stdout."""
        self.assertEqual(result, (rc, b"", text))


class WorldCase(BinaryCase):
    """One loopback world (daemon, proxy, routes) for the class, with a
    folder for its torrent files; an empty daemon and fetches counted from
    the start of each test (`clear` does both again within one)."""

    @classmethod
    def setUpClass(cls):
        cls.world = LoopbackWorld().__enter__()
        cls.addClassCleanup(cls.world.__exit__)
        cls.files = os.path.join(cls.world.tmp, "torrents")
        os.makedirs(cls.files)

    def setUp(self):
        self.clear()

    def clear(self):
        self.world.daemon.remove_all()
        self.mark = self.world.mark()


class CaCase(BinaryCase):
    """A BinaryCase whose class has a test CA of its own (cls.ca), made in a
    temporary directory (cls.tmp) named after TMP_PREFIX."""

    TMP_PREFIX = "isoferry-"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix=cls.TMP_PREFIX)
        cls.addClassCleanup(cls.tmp.cleanup)
        cls.ca = TestCA(os.path.join(cls.tmp.name, "ca"))


class LoopbackWorld:
    """A test CA, an intercepting proxy serving `routes`, and a real daemon
    whose own fetches go through that proxy.

    `with LoopbackWorld(routes) as world:` then world.daemon, world.proxy,
    world.binary_env(...). Everything stops at the end of the block.
    """

    def __init__(self, routes=None):
        self.routes = routes if routes is not None else Routes()
        self.tmp = None
        self.proxy = None
        self.daemon = None

    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="isoferry-e2e-")
        try:
            self.ca = TestCA(os.path.join(self.tmp, "ca"))
            self.proxy = InterceptProxy(self.ca, self.routes).start()
            self.daemon = TransmissionDaemon(os.path.join(self.tmp, "daemon"),
                                             env=self.daemon_env()).start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        if self.daemon is not None:
            self.daemon.stop()
        if self.proxy is not None:
            self.proxy.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def daemon_env(self):
        """Every fetch of the daemon goes to the proxy; no host bypasses it."""
        env = self.proxy.environment()
        env["NO_PROXY"] = env["no_proxy"] = ""
        return env

    def binary_env(self, **overrides):
        """The daemon's TX_RPC_ settings plus the proxy (only loopback goes
        direct), so no fetch of the binary could leave the machine either."""
        env = self.proxy.environment()
        env.update(self.daemon.rpc_env())
        env.update(overrides)
        return env

    def mark(self):
        """A point in the proxy's log, for fetched(since=...)."""
        return len(self.proxy.log.requests)

    def fetched(self, since=0):
        """(host, path) of every request that came through a tunnel, in order."""
        return [(r.host, r.path) for r in self.proxy.log.requests[since:]
                if r.method != "CONNECT"]
