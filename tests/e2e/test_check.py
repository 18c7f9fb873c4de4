"""check, through the built binary: what each distribution publishes now,
read from the loopback world that the follow tests serve (every
distribution's index, pages and torrent files, through our intercepting
proxy), and never a request to the daemon."""

import json
import unittest
import urllib.parse
from collections import Counter

from e2e.fixtures import FIXTURES, covered
from e2e.harness import log_messages, run
from e2e.test_add_latest import listing
from e2e.test_follow import EveryDistributionWorld
from support.http_fixture import Answer
from support.tcp_relay import RpcConnectionCounter

NOT_A_TORRENT = ': not a torrent file: no bencoded dictionary that holds "info"'
KALI = FIXTURES["kali"].world["host"]
KALI_PAGE = FIXTURES["kali"].world["page"]
TAILS_ENDED = FIXTURES["tails"].ended.check


def table(rows):
    """The report as check prints it: a header, then a row per distribution
    (DISTRO, LATEST, TORRENTS, RESULT) in aligned columns, TORRENTS to the
    right, two spaces between, none at the end of a line."""
    rows = [("DISTRO", "LATEST", "TORRENTS", "RESULT")] + rows
    widths = [max(len(row[i]) for row in rows) for i in range(3)]
    return "".join("  ".join([row[0].ljust(widths[0]), row[1].ljust(widths[1]),
                              row[2].rjust(widths[2]), row[3]]).rstrip() + "\n"
                   for row in rows).encode()


def progress(word, latest, good, found, result):
    """The line check logs of a distribution once it is done."""
    if latest is None:
        return ("%s: %s" % (word, result)).encode()
    return ("%s: latest release is %s, %d of %d torrents good: %s"
            % (word, latest, good, found, result)).encode()


class CheckTest(EveryDistributionWorld):
    def serve(self):
        """Every distribution served right: {word: [(address, name)]} of the
        torrents each one's newest release offers."""
        return dict(self.serve_every_distribution())

    def replace(self, address, answer):
        """Serves `answer` at a torrent's address instead of its file."""
        parts = urllib.parse.urlsplit(address)
        self.world.routes.add(parts.path, answer, host=parts.hostname)

    def check(self, *args, **env):
        """(rc, stdout, stderr) of check, with the daemon's settings pointing
        at a relay that counts connections; asserts it counted none."""
        with RpcConnectionCounter(self.daemon.port) as relay:
            result = run(["check", *args], self.world.binary_env(TX_RPC_PORT=str(relay.port),
                                                                 **env))
            self.assertEqual(relay.connections, 0)
        return result

    def test_every_row_is_ok_where_the_servers_are_right(self):
        """Each distribution's newest release and every torrent it offers,
        each page and torrent fetched once, over one tunnel to each server;
        the ended ones say so and read nothing."""
        served = self.serve()
        rows, lines = [], []
        for word, fixture in covered():
            if fixture.ended:
                rows.append((word, "-", "-", fixture.ended.check))
                lines.append(progress(word, None, 0, 0, fixture.ended.check))
                continue
            found = len(served[word])
            rows.append((word, fixture.newest, "%d/%d" % (found, found), "ok"))
            lines.append(progress(word, fixture.newest, found, found, "ok"))
        mark = self.world.mark()
        code, out, err = self.check()
        self.assertEqual((code, out), (0, table(rows)), err)
        self.assertEqual(log_messages(err), lines)
        requests = self.world.proxy.log.requests[mark:]
        fetched = [(r.host, r.path) for r in requests if r.method != "CONNECT"]
        self.assertEqual([f for f, count in Counter(fetched).items() if count > 1], [])
        torrents = [(urllib.parse.urlsplit(a).hostname, urllib.parse.urlsplit(a).path)
                    for adds in served.values() for a, _ in adds]
        self.assertEqual(sorted(set(torrents) - set(fetched)), [])
        tunnels = Counter(r.target.rsplit(":", 1)[0] for r in requests if r.method == "CONNECT")
        self.assertEqual(tunnels, Counter({host for host, _ in fetched}))

    def serve_faults(self):
        """almalinux's first torrent answers 404, rocky's one an HTML page,
        debian's first more than 8 MiB, and kali's page links no torrent;
        returns the addresses at fault."""
        served = self.serve()
        alma, rocky, debian = (served[w][0][0] for w in ("almalinux", "rocky", "debian"))
        self.replace(alma, Answer(404, body=b"Not Found\n"))
        self.replace(rocky, Answer(200, headers=[("Content-Type", "text/html")],
                                   body=b"<!DOCTYPE html><html><body>moved</body></html>\n"))
        self.replace(debian, Answer(200, body=b"d4:info" + b"x" * (8 << 20) + b"e"))
        self.page(KALI, KALI_PAGE, listing(KALI_PAGE, [
            "kali-linux-2024.2-installer-amd64.iso", "SHA256SUMS"], cut=False))
        return alma, rocky, debian

    def test_each_fault_is_its_rows_result(self):
        alma, rocky, debian = self.serve_faults()
        results = [
            ("almalinux", "10.2", 4, 5, alma + ": 404 Not Found"),
            ("debian", "12.5.0", 3, 4, debian + ": larger than 8 MiB, more than a torrent file "
             "holds"),
            ("kali", "2024.2", 0, 0, "no torrent found for release 2024.2 at https://%s%s"
             % (KALI, KALI_PAGE)),
            ("rocky", "9.5", 0, 1, rocky + NOT_A_TORRENT),
            ("tails", None, 0, 0, TAILS_ENDED),
        ]
        rows = [(word, latest or "-", "%d/%d" % (good, found) if latest else "-", result)
                for word, latest, good, found, result in results]
        # In the order of list, whatever the order asked.
        code, out, err = self.check("-distro", "tails,rocky,kali,debian,almalinux,rocky")
        self.assertEqual((code, out), (1, table(rows)), err)
        self.assertEqual(log_messages(err), [progress(*row) for row in results] + [
            b"check failed for almalinux, debian, kali, rocky"])
        # An ended row fails nothing.
        code, out, err = self.check("-distro", "tails,devuan")
        self.assertEqual((code, out), (0, table([
            ("devuan", "daedalus", "1/1", "ok"), ("tails", "-", "-", TAILS_ENDED)])), err)

    def test_json_gives_each_address_with_its_result(self):
        alma_adds = self.serve()["almalinux"]
        alma = alma_adds[0][0]
        self.replace(alma, Answer(404, body=b"Not Found\n"))
        # Without any daemon setting: check needs none.
        code, out, err = run(["check", "-json", "-distro", "tails,almalinux"],
                             self.world.proxy.environment())
        self.assertEqual(code, 1, err)
        self.assertEqual(json.loads(out), {"distributions": [
            {"distro": "almalinux", "latest": "10.2", "good": 4, "found": 5,
             "result": alma + ": 404 Not Found",
             "torrents": [{"address": address, "result": alma + ": 404 Not Found"
                           if address == alma else "ok"} for address, _ in alma_adds]},
            {"distro": "tails", "latest": None, "good": 0, "found": 0,
             "result": TAILS_ENDED, "torrents": []}]})
        self.assertTrue(out.endswith(b"}\n"))

    def test_words_it_refuses(self):
        """An unknown word is an error; a flag it does not know, or a word
        after its flags, ends with its usage; nothing is fetched."""
        mark = self.world.mark()
        usage = (b"Usage of check:\n  -distro string\n    \tDistros to check: a name, names "
                 b"joined by commas, or all (default: all)\n  -json\n    \tPrint the report "
                 b"as JSON\n")
        cases = [(["-distro", "rocky,nosuch"], (1, b"", None), [b"unknown distro: nosuch"]),
                 (["-distro", "all,rocky"], (1, b"", None), [b"unknown distro: all"]),
                 (["-x"], (2, b"", b"flag provided but not defined: -x\n" + usage), None),
                 (["rocky"], (2, b"", None), None),
                 (["-h"], (0, b"", usage), None)]
        for args, (rc, out, err), messages in cases:
            with self.subTest(args=args):
                result = self.check(*args)
                self.assertEqual(result[:2], (rc, out), result[2])
                if err is not None:
                    self.assertEqual(result[2], err)
                if messages is not None:
                    self.assertEqual(log_messages(result[2]), messages)
        self.assertEqual(self.world.fetched(mark), [])


if __name__ == "__main__":
    unittest.main()
