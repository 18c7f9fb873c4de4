"""What the commands that print do when standard output takes nothing.

A full device, a closed descriptor, or a pipe whose reader has gone (with
SIGPIPE ignored, as systemd starts services) make the run fail with one log
line that says why, status 1; the report is never taken as shown. Where
SIGPIPE keeps its default, the signal ends the run, as for any program.
"""

import os
import signal
import subprocess
import unittest

from e2e.harness import BINARY, PATH, RUN_TIMEOUT, BinaryCase, log_messages
from e2e.test_status import BASE, listing, rpc_env
from support.fake_daemon import FakeDaemon

COMMANDS = [["status"], ["status", "-json"], ["status", "-distro", "debian"],
            ["status", "-distro", "debian", "-json"], ["list"], ["--help"], ["--version"]]
# The words that print without asking the daemon.
DAEMONLESS = [["list"], ["--help"], ["--version"]]

# A shell between the test and the binary sets up what the binary starts
# with: "$0" is the binary, "$@" its words.
CLOSED = 'exec "$0" "$@" >&-'
SIGPIPE_IGNORED = 'trap "" PIPE; exec "$0" "$@"'
SIGPIPE_DEFAULT = 'exec "$0" "$@"'


def run_into(stdout, shell, args, env):
    """(rc, stderr) of the binary started by `shell` with this stdout."""
    done = subprocess.run(["/bin/sh", "-c", shell, BINARY, *args], env=dict(env, PATH=PATH),
                          stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT)
    return done.returncode, done.stderr


def run_into_gone_reader(shell, args, env):
    """The same with stdout a pipe whose read end is closed before the start."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        return run_into(writer, shell, args, env)
    finally:
        os.close(writer)


def run_into_full_device(shell, args, env):
    with open("/dev/full", "wb") as full:
        return run_into(full, shell, args, env)


class StandardOutputTest(BinaryCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeDaemon([listing(BASE)])
        cls.addClassCleanup(cls.fake.close)
        cls.env = rpc_env(cls.fake.port)

    def test_a_failed_write_is_an_error(self):
        # (how stdout is, the reason the one log line gives)
        sinks = [
            ("full device", lambda a: run_into_full_device(SIGPIPE_DEFAULT, a, self.env),
             b"No space left on device"),
            ("closed", lambda a: run_into(None, CLOSED, a, self.env), b"Bad file descriptor"),
            ("reader gone, SIGPIPE ignored",
             lambda a: run_into_gone_reader(SIGPIPE_IGNORED, a, self.env), b"Broken pipe"),
        ]
        for label, run_with, reason in sinks:
            for args in COMMANDS:
                with self.subTest(label, args=args):
                    sent = len(self.fake.requests)
                    code, err = run_with(args)
                    self.assertEqual(code, 1, err)
                    self.assertEqual(log_messages(err), [b"writing standard output: " + reason])
                    asked = self.fake.requests[sent:]
                    self.assertEqual([r["json"]["method"] for r in asked],
                                     [] if args in DAEMONLESS else ["torrent-get"])

    def test_sigpipe_keeps_its_default(self):
        for args in COMMANDS:
            with self.subTest(args=args):
                code, err = run_into_gone_reader(SIGPIPE_DEFAULT, args, self.env)
                self.assertEqual((code, err), (-signal.SIGPIPE, b""))

    def test_a_reader_that_stays_gets_it_all(self):
        # The counterpart: the same shells and pipes carry the whole report.
        for args in COMMANDS:
            with self.subTest(args=args):
                expected = subprocess.run([BINARY, *args], env=dict(self.env, PATH=PATH),
                                          capture_output=True, timeout=RUN_TIMEOUT)
                self.assertEqual((expected.returncode, expected.stderr), (0, b""))
                self.assertTrue(expected.stdout)
                done = subprocess.run(["/bin/sh", "-c", SIGPIPE_IGNORED, BINARY, *args],
                                      env=dict(self.env, PATH=PATH), capture_output=True,
                                      timeout=RUN_TIMEOUT)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, expected.stdout, b""))


if __name__ == "__main__":
    unittest.main()
