"""follow, through the built binary, against a real daemon in the states of
the new release that only a real peer reaches: whether the older release is
retired hangs on whether the new one seeds, as the daemon reports it.

The daemon holds Rocky 9.4 and 9.5, both complete and labelled isoferry; the
index names 9.5, whose torrent announces to a loopback tracker of the test's
own. The run's add of 9.5 is answered with the torrent the daemon holds.
"""

import os
import unittest

from e2e.harness import LoopbackWorld
from e2e.test_follow import FOLLOW_LABEL, LATEST, NEW, ROCKY_ENTRIES, FollowCase, lines
from support import torrent
from support.tracker import LoopbackTracker, failing, warning

OLD = "Rocky-9.4-x86_64-dvd"
# The first announce goes out once the daemon has verified the data; on a
# loaded machine that may take a while.
ANNOUNCE_TIMEOUT = 60.0


class TrackedWorld(LoopbackWorld):
    """A world whose daemon announces to its torrents' loopback trackers
    directly; its other fetches still go to the proxy."""

    def daemon_env(self):
        return self.proxy.environment()


class TrackerAnswerTest(FollowCase):
    """One tracker for each answer, all for the class."""

    WORLD = TrackedWorld

    # (label, the tracker's answer, the daemon's error and errorString for
    # 9.5 then, what the run logs of 9.4, whether 9.4 is retired)
    CASES = [
        ("unregistered", failing("unregistered torrent"), 2, "unregistered torrent",
         "%s kept until 9.5 is complete: %s does not seed: unregistered torrent" % (OLD, NEW),
         False),
        ("refusal to escape", failing("unregistered torrent\n\x1b[31mgone"), 2,
         "unregistered torrent\n\x1b[31mgone",
         "%s kept until 9.5 is complete: %s does not seed: unregistered torrent\\n\\x1b[31mgone"
         % (OLD, NEW), False),
        # A warning leaves the torrent seeding.
        ("warning", warning("tracker is busy, announce later"), 1,
         "tracker is busy, announce later", OLD + " removed", True),
    ]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.trackers = {}
        for label, answer, *_ in cls.CASES:
            cls.trackers[label] = LoopbackTracker(answer)
            cls.addClassCleanup(cls.trackers[label].stop)

    def announce_to(self, name, tracker):
        """From now on the torrent `name` is served and seeded announcing to
        `tracker`: the same data, so the same info hash."""
        _, data, info_hash = self.make(name)
        meta = os.path.join(self.staging, name + ".announcing.torrent")
        self.assertEqual(torrent.make_torrent(meta, name, data, announce=tracker.announce),
                         info_hash)
        self.made[name] = (meta, data, info_hash)

    def test_a_tracker_that_refuses_the_new_release_keeps_the_older_one(self):
        """A tracker's refusal (error 2) keeps 9.4 with its data and says
        why in the daemon's words, escaped; a tracker's warning (error 1)
        lets 9.4 go."""
        for label, _, error, words, said, retired in self.CASES:
            with self.subTest(label):
                self.clear()
                self.announce_to(NEW, self.trackers[label])
                self.serve_rocky(ROCKY_ENTRIES, "9.5")
                for name in (OLD, NEW):
                    self.seed_complete(name)
                self.daemon.set_labels([self.make(OLD)[2], self.make(NEW)[2]], [FOLLOW_LABEL])
                # The tracker has answered, and the daemon passes the answer on.
                self.wait_for("name", NEW, ANNOUNCE_TIMEOUT, error=error, errorString=words,
                              status=6, percentDone=1)
                self.assertRun(self.follow("-distro", "rocky"), 0,
                               [LATEST, NEW.encode() + b" added"], lines(said))
                self.assertEqual(self.held(), [NEW] if retired else sorted([OLD, NEW]))
                self.assertDataKept([NEW])
                if retired:
                    self.assertDataGone([OLD])
                else:
                    self.assertDataKept([OLD])


if __name__ == "__main__":
    unittest.main()
