"""How long follow waits on a distribution's slow server, through the built
binary against a real daemon (a LoopbackWorld: 3.00, and 4.x in the twins).

The daemon fetches a torrent file before it answers torrent-add, so a
distribution server slow to give the file makes a slow torrent-add, not a
failed daemon: the run waits for it longer than for any other exchange with
the daemon (30 s), then goes on with the next distribution and retires what
the new releases replace.

SLOW: the torrent file stalls for longer than the 30 s of an ordinary
exchange, the one way to show that torrent-add is not held to it. The
bounds past which a torrent-add or a distribution's fetches are given up (5
and 10 minutes) are too long to wait for here: tests/transmission/
client_test.cpp and tests/readers/get_response_test.cpp run them shortened.
"""

import sys
import time
import unittest

from e2e.test_add_latest import ROCKY
from e2e.test_follow import FollowCase, lines

EXCHANGE_LIMIT = 30.0  # seconds: the bound of every other exchange with the daemon
TORRENT_STALL = EXCHANGE_LIMIT + 5.0
FOLLOW_LABEL = "isoferry"

ROCKY_PAGE = "/pub/rocky/9.5/isos/x86_64/"
NEW_ROCKY = "Rocky-9.5-x86_64-minimal"
ALMA_OLD = "AlmaLinux-9.2-x86_64"


class SlowTorrentFileTest(FollowCase):
    def test_a_slow_torrent_file_holds_only_its_own_add(self):
        """rocky's torrent file comes after 35 s: rocky 9.5 is added and
        labelled, almalinux after it is followed, and almalinux 9.2 is
        retired now that 9.3 is complete."""
        self.serve_rocky(["9/", "9.4/", "9.5/"], "9.5")
        self.world.routes.add_file(ROCKY_PAGE + "/" + NEW_ROCKY + ".torrent",
                                   self.make(NEW_ROCKY)[0], host=ROCKY,
                                   stall_before_headers=TORRENT_STALL)
        alma_new = [name for _, name in self.serve_almalinux(["9.2/", "9.3/"], "9.3")]
        for name in alma_new + [ALMA_OLD]:
            self.seed_complete(name)

        started = time.monotonic()
        result = self.follow("-distro", "rocky,almalinux")
        elapsed = time.monotonic() - started
        print("\n[figures] torrent file stalled %.0f s: follow ended after %.1f s"
              % (TORRENT_STALL, elapsed), file=sys.stderr)
        self.assertRun(result, 0, lines(
            "rocky: latest release is 9.5", NEW_ROCKY + " added",
            "almalinux: latest release is 9.3", *(name + " added" for name in alma_new),
            ALMA_OLD + " removed"))
        self.assertEqual(self.held(), sorted(alma_new + [NEW_ROCKY]))
        self.assertEqual(self.daemon.labels()[NEW_ROCKY], [FOLLOW_LABEL])
        self.assertDataGone([ALMA_OLD])
        self.assertDataKept(alma_new)
        self.assertGreaterEqual(elapsed, TORRENT_STALL)

if __name__ == "__main__":
    unittest.main()
