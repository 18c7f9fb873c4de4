"""A FreeBSD magnet list that cannot be read to its end, through the built
binary and a real daemon.

The links read before the break are added, as the list promised them; then
the run fails and says why, since the rest of the list was never seen.
Success means the whole list was read.
"""

import unittest

from e2e.harness import log_messages
from e2e.test_add_lists import FREEBSD, ListCase, made_up_hash
from support import torrent
from support.http_fixture import Answer

FIRST = "FreeBSD-13.1-RELEASE-amd64-disc1.iso"
SECOND = "FreeBSD-13.1-RELEASE-amd64-dvd1.iso"
OVERLONG = b"a line of the magnet list is longer than 65535 bytes"


def link(name):
    return torrent.magnet(made_up_hash(name), name).encode()


def list_path(release):
    return "/~jmg/FreeBSD-%s-R-magnet.txt" % release


def list_error(release, cause):
    return b'Get "https://%s%s": %s' % (FREEBSD.encode(), list_path(release).encode(), cause)


# (release, answer, names added, end of the error after the address)
BROKEN = [
    # The answer promises more than it sends, then closes: the first line is
    # whole, the second cut off inside its link.
    ("13.1", Answer(200, body=link(FIRST) + b"\n" + link(SECOND)[:30],
                    headers=[("Content-Length", "100000")], close_after=True),
     [FIRST], b"the magnet list was cut short: transfer closed with "),
    # Over the limit in the very first line: nothing to add, yet no success.
    ("13.2", Answer(200, body=b"#" * 70000 + b"\n" + link(FIRST) + b"\n"), [], OVERLONG),
    # After a good line.
    ("13.3", Answer(200, body=link(FIRST) + b"\r\n" + b"x" * 65536 + b"\r\n" + link(SECOND)),
     [FIRST], OVERLONG),
]


class BrokenListTest(ListCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for release, answer, _, _ in BROKEN:
            cls.world.routes.add(list_path(release), answer, host=FREEBSD)

    def test_an_endless_list_adds_nothing(self):
        # Short good lines, without end: refused whole at the size bound, so
        # that not one of its links reaches the daemon.
        self.world.routes.add(list_path("13.4"), Answer(200, body=(link(FIRST) + b"\n") * 64,
                                                        endless=True), host=FREEBSD)
        self.world.daemon.remove_all()
        code, out, err = self.add("freebsd", "13.4")
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(log_messages(err),
                         [list_error("13.4", b"the magnet list is larger than 32 MiB")])
        self.assertEqual(self.held(), {})

    def test_links_before_the_break_are_added_then_the_run_fails(self):
        for release, _, names, cause in BROKEN:
            with self.subTest(release=release):
                self.world.daemon.remove_all()
                code, out, err = self.add("freebsd", release)
                self.assertEqual((code, out), (1, b""), err)
                messages = log_messages(err)
                self.assertEqual(messages[:-1], [n.encode() + b" added" for n in names])
                self.assertTrue(messages[-1].startswith(list_error(release, cause)), messages[-1])
                self.assertEqual(self.held(), {n: made_up_hash(n) for n in names})


if __name__ == "__main__":
    unittest.main()
