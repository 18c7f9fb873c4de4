"""Faults of the daemon and of page servers, through the built binary.

Each case ends in its message and exit status within its bound, and without
losing what the daemon had already done. Where the cause after the address
is libcurl's own wording, only the text up to it is fixed.

Not here: a page server that sends a few bytes and then nothing is cut off
only by the 60 s silence bound, which the binary gives no way to shorten; the
page-fetch tests (tests/common/get_response_test.cpp) cover it with a short
bound. Two cases wait for a real bound of the binary, which it does not let a
test shorten: the 30 s limit of a daemon exchange (marked SLOW, the only one
that long) and the 10 s limit of a TLS handshake.
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from e2e.harness import BINARY, BinaryCase, CaCase, LoopbackWorld, PATH, log_messages, run
from e2e.test_add_scraped import FEDORA, fatal_messages
from support import torrent
from support.daemon import free_port
from support.fake_daemon import FakeDaemon
from support.http_fixture import Answer, Routes
from support.intercept_proxy import InterceptProxy

DEBIAN_HOST = "cdimage.debian.org"
DEBIAN_ARCHS = ("amd64", "arm64", "ppc64el", "s390x")
# (path, name inside the torrent) of Debian 12.5.0, in submission order.
DEBIAN = [("/debian-cd/current//%s/bt-dvd/debian-12.5.0-%s-DVD-1.iso.torrent" % (a, a),
           "debian-12.5.0-%s-DVD-1.iso" % a) for a in DEBIAN_ARCHS]
DEBIAN_ADDRESSES = ["https://" + DEBIAN_HOST + path for path, _ in DEBIAN]

FEDORA_PAGE_ERROR = b'Error while making request: Get "https://torrent.fedoraproject.org": '
PAGE_RUN_LIMIT = 120.0  # a 30 MB page should take seconds, not minutes
PEAK_RSS_LIMIT_KIB = 1536 * 1024
HANDSHAKE_HOLD = 30.0  # the stalled proxy lets go by then at the latest


def request_error(method, port):
    """The start of a failed exchange's error; libcurl's cause follows."""
    return (b"'%s' rpc method failed: request error: Post "
            b'"http://127.0.0.1:%d/transmission/rpc": ' % (method.encode(), port))


def added(name, **step):
    """A fake daemon's answer to torrent-add that names the torrent."""
    step.update(echo_tag=True, body={"result": "success",
                                     "arguments": {"torrent-added": {"name": name}}})
    return step


def fake_daemon_env(port, **overrides):
    """Settings for a fake daemon; any fetch of the binary would go to a closed
    loopback port, so nothing leaves the machine even by mistake."""
    dead = "http://127.0.0.1:%d" % free_port()
    env = {"TX_RPC_URL": "127.0.0.1", "TX_RPC_PORT": str(port), "TX_RPC_USER": "u",
           "TX_RPC_PASS": "p", "TX_RPC_USE_HTTPS": "false",
           "HTTPS_PROXY": dead, "HTTP_PROXY": dead, "NO_PROXY": "127.0.0.1",
           # These scripts hold the requests of a run without follow's space
           # check, which has its own (test_seeding_space.py).
           "ISOFERRY_MIN_FREE": "0"}
    env.update(overrides)
    return env


def run_measured(args, env, limit):
    """(rc, stdout, stderr, peak RSS in KiB) of one run of the binary.

    rc is None when the run was killed for lasting longer than `limit`. The
    peak comes from wait4, so it is this process's alone.
    """
    full_env = {"PATH": PATH, **env}
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([BINARY, *args], env=full_env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err)
        killed = False
        deadline = time.monotonic() + limit
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if not killed and time.monotonic() > deadline:
                proc.kill()
                killed = True
                deadline += 10.0  # to be reaped
            elif killed and time.monotonic() > deadline:
                raise RuntimeError("isoferry survived SIGKILL")
            time.sleep(0.05)
        proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        out.seek(0)
        err.seek(0)
        return (None if killed else proc.returncode), out.read(), err.read(), usage.ru_maxrss


class DaemonFaultTest(BinaryCase):
    """A scripted daemon that fails on the wire; add for Debian 12.5.0."""

    def add(self, steps):
        """(result, requests, port) of one run against a fake daemon."""
        with FakeDaemon(steps) as fake:
            result = run(["add", "-distro", "debian", "-relver", "12.5.0"],
                         fake_daemon_env(fake.port))
            return result, fake.requests, fake.port

    def assertAllAdded(self, result, requests):
        self.assertLog(result, 0, [name.encode() + b" added" for _, name in DEBIAN])
        sent = [r["json"]["arguments"]["filename"] for r in requests]
        # Each address whole, once answered; a resend repeats the same one.
        self.assertEqual(list(dict.fromkeys(sent)), DEBIAN_ADDRESSES)

    def test_connection_closed_after_an_answer_is_replaced(self):
        # The answer promises keep-alive, then the daemon closes anyway.
        steps = [added(DEBIAN[0][1], close_after=True, headers=[["Connection", "keep-alive"]])]
        steps += [added(name) for _, name in DEBIAN[1:]]
        result, requests, _ = self.add(steps)
        self.assertAllAdded(result, requests)
        self.assertEqual([r["connection"] for r in requests], [1, 2, 2, 2])

    def test_connection_closed_as_the_next_request_arrives_is_replaced(self):
        # The daemon reads the second request and closes without a byte of
        # answer, as when its idle close crosses the request: the request
        # goes out once more, on a new connection.
        steps = [added(DEBIAN[0][1]), {"close_without_answer": True}]
        steps += [added(name) for _, name in DEBIAN[1:]]
        result, requests, _ = self.add(steps)
        self.assertAllAdded(result, requests)
        self.assertEqual([r["connection"] for r in requests], [1, 1, 2, 2, 2])
        self.assertEqual(requests[2]["body"], requests[1]["body"])

    def test_answer_cut_off_in_its_body_ends_the_run(self):
        pad = {"pad": "x" * 200}
        steps = [added(DEBIAN[0][1]),
                 {"echo_tag": True, "truncate_body": True,
                  "body": {"result": "success", "arguments": pad}}]
        (code, out, err), requests, port = self.add(steps)
        messages = log_messages(err)
        self.assertEqual((code, out, len(messages)), (1, b"", 2), err)
        self.assertEqual(messages[0], DEBIAN[0][1].encode() + b" added")
        self.assertTrue(messages[1].startswith(request_error("torrent-add", port)), messages[1])
        self.assertGreater(len(messages[1]), len(request_error("torrent-add", port)))
        # The answer began, so the request is not sent again.
        self.assertEqual(len(requests), 2)

    def test_daemon_that_never_answers_is_left_after_30_seconds(self):
        # SLOW: the one case that waits for a real bound. The binary keeps its
        # 30 s limit of an exchange and offers no way to shorten it. (A
        # torrent-add, which waits on the daemon's own fetch, has longer:
        # test_time_budgets.py.)
        started = time.monotonic()
        with FakeDaemon([{"stall": 60}]) as fake:
            code, out, err = run(["remove", "-distro", "debian"], fake_daemon_env(fake.port))
            requests, port = fake.requests, fake.port
        elapsed = time.monotonic() - started
        (message,) = log_messages(err)
        self.assertEqual((code, out), (1, b""), err)
        self.assertTrue(message.startswith(request_error("torrent-get", port)), message)
        self.assertEqual(len(requests), 1)
        print("\n[figures] daemon that never answers: run ended after %.1f s" % elapsed,
              file=sys.stderr)
        self.assertGreaterEqual(elapsed, 29.0)
        self.assertLess(elapsed, 40.0)


class DaemonKilledTest(BinaryCase):
    """A real daemon killed while it fetches the third Debian torrent file."""

    def setUp(self):
        self.world = LoopbackWorld().__enter__()
        self.addCleanup(self.world.__exit__)
        self.hashes = {}
        files = os.path.join(self.world.tmp, "torrents")
        os.makedirs(files)
        for path, name in DEBIAN:
            out = os.path.join(files, name + ".torrent")
            self.hashes[name] = torrent.make_torrent(out, name, name.encode() * 700)
            self.world.routes.add_file(path, out, host=DEBIAN_HOST)
        # The launcher keeps no public pid; the daemon leads its own group.
        daemon_pid = self.world.daemon.pid

        def kill_daemon(_request):
            os.killpg(daemon_pid, signal.SIGKILL)
            return Answer(503)
        self.world.routes.add(DEBIAN[2][0], kill_daemon, host=DEBIAN_HOST)

    def test_torrents_added_before_stay_added(self):
        port = self.world.daemon.port
        code, out, err = run(["add", "-distro", "debian", "-relver", "12.5.0"],
                             self.world.binary_env())
        messages = log_messages(err)
        self.assertEqual((code, out, len(messages)), (1, b"", 3), err)
        self.assertEqual(messages[:2], [name.encode() + b" added" for _, name in DEBIAN[:2]])
        self.assertTrue(messages[2].startswith(request_error("torrent-add", port)), messages[2])
        self.assertEqual(self.world.fetched(), [(DEBIAN_HOST, p) for p, _ in DEBIAN[:3]])

        # The same configuration, started again, still holds the first two.
        self.world.daemon.stop()
        self.world.daemon.start()
        held = {t["name"]: t["hashString"] for t in self.world.daemon.torrents()}
        self.assertEqual(held, {name: self.hashes[name] for _, name in DEBIAN[:2]})


class CertificateForAnotherName:
    """Stands in for the proxy's CA: every tunnel shows a certificate from the
    trusted CA, but for a name other than the host asked for."""

    def __init__(self, ca):
        self.ca = ca

    def server_context(self, *_names, alpn=True):
        return self.ca.server_context("mirror.invalid", alpn=alpn)

    def trust_environment(self):
        return self.ca.trust_environment()


class HandshakeHeldBack:
    """Stands in for the proxy's CA: the tunnel opens, then the ClientHello
    stays unanswered until `release` is set."""

    def __init__(self, ca):
        self.ca = ca
        self.release = threading.Event()

    def server_context(self, *names, alpn=True):
        self.release.wait(HANDSHAKE_HOLD)
        return self.ca.server_context(*names, alpn=alpn)

    def trust_environment(self):
        return self.ca.trust_environment()


class PageFaultTest(CaCase):
    """add for Fedora 40, whose index page is served through our proxy; the
    daemon is a fake that would answer every add, so nothing reaching it shows."""

    TMP_PREFIX = "isoferry-faults-"

    def setUp(self):
        self.routes = Routes()
        self.fake = FakeDaemon([added("Fedora-Workstation-Live-x86_64-40")])
        self.addCleanup(self.fake.close)

    def start_proxy(self, ca=None, **options):
        proxy = InterceptProxy(ca or self.ca, self.routes, **options).start()
        self.addCleanup(proxy.stop)
        return proxy

    def env(self, proxy):
        env = fake_daemon_env(self.fake.port)
        env.update(proxy.environment())  # the page goes to the proxy, the daemon direct
        return env

    def add(self, proxy):
        return run(["add", "-distro", "fedora", "-relver", "40"], self.env(proxy))

    def page(self, answer):
        self.routes.add("/", answer, host=FEDORA)

    def gets(self, proxy):
        return [r.path for r in proxy.log.requests if r.method == "GET"]

    def assertPageError(self, result, prefix):
        """One fatal line with its empty line after, starting with `prefix`
        (followed by a cause), and no request to the daemon."""
        code, out, err = result
        self.assertEqual((code, out), (1, b""), err)
        (message,) = fatal_messages(err)
        self.assertTrue(message.startswith(prefix), message)
        self.assertGreater(len(message), len(prefix))
        self.assertEqual(self.fake.requests, [])

    def test_reset_in_the_middle_of_the_body_is_the_read_error_itself(self):
        # Far more than the socket buffers hold, so the answer's head is
        # certainly read before the reset comes; less than the size bound of
        # a page (32 MiB), so the reset comes first.
        body = b"<tr><td><a>Fedora-Server-dvd-x86_64-40.torrent</a></td></tr>\n" * 500_000
        self.page(Answer(200, body=body, reset_mid_body=24_000_000))
        proxy = self.start_proxy()
        code, out, err = self.add(proxy)
        self.assertEqual((code, out), (1, b""), err)
        (message,) = log_messages(err)  # no empty line: not a page-fetch error
        self.assertFalse(message.startswith(b"Error"), message)
        self.assertIn(b"Connection reset by peer", message)
        self.assertEqual(self.fake.requests, [])
        self.assertEqual(self.gets(proxy), ["/"])

    def test_redirect_loop_stops_after_ten_requests(self):
        self.page(Answer(302, headers=[("Location", "/")]))
        proxy = self.start_proxy()
        code, out, err = self.add(proxy)
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(fatal_messages(err), [
            b'Error while making request: Get "https://torrent.fedoraproject.org/": '
            b"stopped after 10 redirects"])
        self.assertEqual(self.gets(proxy), ["/"] * 10)
        self.assertEqual(self.fake.requests, [])

    def test_proxy_that_refuses_the_connect(self):
        proxy = self.start_proxy(refuse_connect=True)
        self.assertPageError(self.add(proxy), FEDORA_PAGE_ERROR)
        self.assertEqual([r.method for r in proxy.log.requests], ["CONNECT"])

    def test_certificate_for_another_host_name_is_refused(self):
        self.page(Answer(200, body=b"<a>Fedora-Server-dvd-x86_64-40.torrent</a>"))
        proxy = self.start_proxy(CertificateForAnotherName(self.ca))
        self.assertPageError(self.add(proxy), FEDORA_PAGE_ERROR)
        self.assertEqual(self.gets(proxy), [])  # nothing was asked over it

    def test_handshake_never_completed_is_left_after_10_seconds(self):
        held = HandshakeHeldBack(self.ca)
        proxy = self.start_proxy(held)
        self.addCleanup(held.release.set)  # before the proxy stops
        started = time.monotonic()
        result = self.add(proxy)
        elapsed = time.monotonic() - started
        self.assertEqual((result[0], result[1]), (1, b""), result[2])
        self.assertEqual(fatal_messages(result[2]),
                         [FEDORA_PAGE_ERROR + b"TLS handshake timeout"])
        self.assertEqual(self.fake.requests, [])
        print("\n[figures] TLS handshake never completed: run ended after %.1f s" % elapsed,
              file=sys.stderr)
        self.assertLess(elapsed, 20.0)

    # --- 30 MB of nested, unclosed markup --------------------------------
    # Just under the size bound of a page (32 MiB), so the parser gets it all.
    # Two kinds, since they strain a parser differently: inline elements
    # make a tree millions of levels deep; block elements also make every
    # start tag look down the whole stack of open elements.

    def assertHostilePageParsed(self, label, unit):
        """A 30 MB index page of `unit` repeated, with no link in it: the run
        ends by itself, finding no torrent, adds nothing, and its memory stays
        bounded."""
        body = unit * (30_000_000 // len(unit))
        self.page(Answer(200, headers=[("Content-Type", "text/html")], body=body))
        proxy = self.start_proxy()
        started = time.monotonic()
        code, out, err, peak_kib = run_measured(["add", "-distro", "fedora", "-relver", "40"],
                                                self.env(proxy), PAGE_RUN_LIMIT)
        elapsed = time.monotonic() - started
        print("\n[figures] 30 MB of %s: rc %s after %.1f s, peak RSS %.0f MiB"
              % (label, code, elapsed, peak_kib / 1024), file=sys.stderr)
        self.assertIsNotNone(code, "still running after %.0f s" % PAGE_RUN_LIMIT)
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err),
                         [b"no torrent found for release 40 at https://torrent.fedoraproject.org"])
        self.assertEqual(self.fake.requests, [])
        self.assertLess(peak_kib, PEAK_RSS_LIMIT_KIB)

    def test_page_of_nested_unclosed_inline_elements(self):
        self.assertHostilePageParsed("unclosed <span>", b"<span>")

    def test_page_of_nested_unclosed_block_elements(self):
        self.assertHostilePageParsed("unclosed <div>", b"<div>")


if __name__ == "__main__":
    unittest.main()
