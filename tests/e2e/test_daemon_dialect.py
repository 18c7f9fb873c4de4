"""The protocol a real daemon hears, through the built binary: JSON-RPC 2.0
where the daemon offers it on its session-id refusal (4.1.5), the legacy one
where it does not (3.00, 4.1.0-beta.2) and wherever TX_RPC_PROTOCOL=legacy
says so. Every request of add (Rocky's pages), status, follow -now and
remove goes through a relay that keeps what was sent; what the user sees is
the same in both, and status and follow read the daemon's table."""

import hashlib
import os
import re
import unittest

from e2e.harness import WorldCase, log_messages, run
from e2e.test_add_latest import HTML, ROCKY, ROCKY_ARCHS, listing
from support import torrent
from support.daemon import run_generation
from support.http_fixture import Answer
from support.tcp_relay import RpcConnectionCounter

INDEX = "/pub/rocky/"
DATA_SIZE = 40000  # three pieces of 16 KiB
# The methods isoferry sends, as each dialect spells them.
LEGACY_METHODS = {"torrent-add", "torrent-get", "torrent-remove", "torrent-set", "session-get",
                  "torrent-start", "free-space"}
JSONRPC_METHODS = {name.replace("-", "_") for name in LEGACY_METHODS}
# A generation whose daemon offers JSON-RPC on its 409.
OFFERS_JSONRPC = {"3": False, "4": False, "41": True}


def magnet_for(name):
    return torrent.magnet(hashlib.sha1(b"isoferry dialect " + name.encode()).hexdigest(), name)


def request_bodies(sent):
    """The bodies of the HTTP requests in what a client sent that carry a
    session id, whether their length is given or they come in chunks. A
    run's first request has an empty one: the daemon refuses it unread, and
    its refusal is what tells the dialect."""
    bodies, rest = [], sent
    while rest:
        head, _, rest = rest.partition(b"\r\n\r\n")
        length = re.search(rb"(?im)^content-length:\s*(\d+)", head)
        if length:
            size = int(length.group(1))
            if session_id(head):
                bodies.append(rest[:size])
            rest = rest[size:]
            continue
        body = b""
        while True:
            size_line, _, rest = rest.partition(b"\r\n")
            size = int(size_line.split(b";")[0], 16)
            body, rest = body + rest[:size], rest[size + 2:]
            if size == 0:
                break
        if session_id(head):
            bodies.append(body)
    return bodies


def session_id(head):
    return re.search(rb"(?im)^x-transmission-session-id:[ \t]*\S", head) is not None


def methods_named(bodies):
    """The method of each request body."""
    return [re.search(rb'"method"\s*:\s*"([^"]+)"', body).group(1).decode() for body in bodies]


class DaemonDialectTest(WorldCase):
    def serve_rocky(self, release, name):
        """The index, and the four pages of `release`, whose x86_64 one links
        the torrent `name`, served for the daemon to fetch."""
        self.world.routes.add(INDEX, Answer(200, headers=HTML, body=listing(
            INDEX, ["9/", "9.4/", "9.5/"])), host=ROCKY)
        for arch in ROCKY_ARCHS:
            page = "/pub/rocky/%s/isos/%s/" % (release, arch)
            files = ["CHECKSUM"] + [name + ".torrent"] * (arch == "x86_64")
            self.world.routes.add(page, Answer(200, headers=HTML, body=listing(
                page, files, cut=False)), host=ROCKY)
        meta = os.path.join(self.files, name + ".torrent")
        data = torrent.make_data_file(self.files, name, DATA_SIZE)
        torrent.make_torrent(meta, name, data)
        self.world.routes.add_file(page + "/" + name + ".torrent", meta, host=ROCKY)

    def runs(self, **env):
        """add, status, follow -now and remove through a recording relay:
        [(args, (rc, stdout, stderr))] and the request bodies sent."""
        self.clear()
        old = "Rocky-9.4-x86_64-minimal"
        new = ["Rocky-9.5-x86_64-minimal"]
        self.serve_rocky("9.4", old)
        self.serve_rocky("9.5", new[0])
        self.world.daemon.add_magnet(magnet_for("debian-12.4.0-amd64-DVD-1.iso"))
        commands = [["add", "-distro", "rocky", "-relver", "9.4"],
                    ["status", "-distro", "rocky"],
                    ["follow", "-distro", "rocky", "-now"],
                    ["remove", "-distro", "debian", "-relver", "12.4.0"]]
        results = []
        with RpcConnectionCounter(self.world.daemon.port) as relay:
            for args in commands:
                results.append((args, run(args, self.world.binary_env(
                    TX_RPC_PORT=str(relay.port), **env))))
            sent = relay.sent()
        held = sorted(t["name"] for t in self.world.daemon.torrents())
        self.assertEqual(held, new)
        return results, request_bodies(sent)

    def assertSpoke(self, bodies, jsonrpc):
        methods = methods_named(bodies)
        self.assertTrue(methods)
        self.assertEqual(set(methods) - (JSONRPC_METHODS if jsonrpc else LEGACY_METHODS), set())
        marked = [b'"jsonrpc":"2.0"' in body for body in bodies]
        self.assertEqual(set(marked), {jsonrpc})
        # status and follow (its space check, then its retirement) ask for
        # the daemon's table, remove for objects; each daemon answers a table
        # when asked.
        listings = [body for body, method in zip(bodies, methods) if method.startswith("torrent")
                    and method.endswith("get")]
        self.assertEqual([b'"format":"table"' in body for body in listings], [True, True, True, False])

    def test_the_dialect_the_daemon_offers_and_the_legacy_one_say_the_same(self):
        offers = OFFERS_JSONRPC[run_generation()]
        spoken, bodies = self.runs()
        self.assertSpoke(bodies, offers)
        legacy, legacy_bodies = self.runs(TX_RPC_PROTOCOL="legacy")
        self.assertSpoke(legacy_bodies, False)
        # What the user sees does not depend on the dialect.
        for (args, (code, out, err)), (_, (legacy_code, legacy_out, legacy_err)) in zip(
                spoken, legacy):
            with self.subTest(args=args):
                self.assertEqual(code, 0, err)
                self.assertEqual((code, log_messages(err)),
                                 (legacy_code, log_messages(legacy_err)))
                # status shows the states of torrents the daemon works on meanwhile.
                if args[0] != "status":
                    self.assertEqual(out, legacy_out)
        self.assertIn(b"Rocky-9.4-x86_64-minimal removed",
                      log_messages(spoken[2][1][2]))


if __name__ == "__main__":
    unittest.main()
