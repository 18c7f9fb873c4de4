"""follow, through the built binary, against a real daemon in the states of
the new release that only a real peer reaches: whether the older release is
retired hangs on whether the new one seeds, as the daemon reports it.

The daemon holds Rocky 9.4 and 9.5, both complete and labelled isoferry; the
index names 9.5, and the run's add of it is answered with the torrent the
daemon holds. What 9.5 then is: refused or warned by a loopback tracker of
the test's own, or being verified (or waiting for it) while the daemon's
verification is held in its open of a FIFO, until the test opens the other
end.
"""

import contextlib
import errno
import os
import unittest

from e2e.harness import LoopbackWorld
from e2e.test_follow import FOLLOW_LABEL, LATEST, NEW, ROCKY_ENTRIES, FollowCase, lines
from support import torrent
from support.tracker import LoopbackTracker, failing, warning

OLD = "Rocky-9.4-x86_64-dvd"
# Another distribution's torrent, for the verification 9.5's waits behind.
OTHER = "Fedora-Server-dvd-x86_64-40"
# What the run logs of 9.4 while 9.5 does not seed, before the reason.
KEPT = "%s kept until 9.5 is complete: %s does not seed: " % (OLD, NEW)
# The first announce goes out once the daemon has verified the data, and a
# verification starts when the daemon gets to it: on a loaded machine that
# may take a while.
STATE_TIMEOUT = 60.0


class TrackedWorld(LoopbackWorld):
    """A world whose daemon announces to its torrents' loopback trackers
    directly; its other fetches still go to the proxy."""

    def daemon_env(self):
        return self.proxy.environment()


class NewReleaseStateTest(FollowCase):
    """One daemon, and a tracker for each answer, for the class."""

    WORLD = TrackedWorld

    # (label, the tracker's answer, the daemon's error and errorString for
    # 9.5 then, what the run logs of 9.4, whether 9.4 is retired)
    CASES = [
        ("unregistered", failing("unregistered torrent"), 2, "unregistered torrent",
         KEPT + "unregistered torrent", False),
        ("refusal to escape", failing("unregistered torrent\n\x1b[31mgone"), 2,
         "unregistered torrent\n\x1b[31mgone", KEPT + "unregistered torrent\\n\\x1b[31mgone",
         False),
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
        # The other tests seed 9.5 without a tracker.
        self.addCleanup(self.made.__setitem__, NEW, self.make(NEW))
        for label, _, error, words, said, retired in self.CASES:
            with self.subTest(label):
                self.clear()
                self.announce_to(NEW, self.trackers[label])
                self.seed_rocky()
                # The tracker has answered, and the daemon passes the answer on.
                self.wait_for("name", NEW, STATE_TIMEOUT, error=error, errorString=words,
                              status=6, percentDone=1)
                self.assertRun(self.follow("-distro", "rocky"), 0,
                               [LATEST, NEW.encode() + b" added"], lines(said))
                self.assertEqual(self.held(), [NEW] if retired else sorted([OLD, NEW]))
                self.assertDataKept([NEW])
                if retired:
                    self.assertDataGone([OLD])
                else:
                    self.assertDataKept([OLD])

    def seed_rocky(self, *others):
        """9.4 and 9.5 held complete and labelled isoferry, and `others`
        complete; the index names 9.5."""
        self.serve_rocky(ROCKY_ENTRIES, "9.5")
        for name in (OLD, NEW, *others):
            self.seed_complete(name)
        self.daemon.set_labels([self.make(OLD)[2], self.make(NEW)[2]], [FOLLOW_LABEL])

    def verify(self, name, status):
        """Asks the daemon to verify `name`, until it has `status`."""
        self.daemon.rpc("torrent-verify", {"ids": [self.make(name)[2]]})
        self.wait_for("name", name, STATE_TIMEOUT, status=status, percentDone=1)

    @contextlib.contextmanager
    def verification_held(self, name):
        """Verifies `name` with its data made a FIFO: the daemon's
        verification waits in its open of the file (status 2, the data it
        believes it has still whole), and every later one waits behind it
        (status 1), until the test opens the FIFO's other end at the end of
        the block."""
        path = os.path.join(self.daemon.download_dir, name)
        os.remove(path)
        os.mkfifo(path)
        try:
            self.verify(name, status=2)
            yield
        finally:
            release(path)

    def test_a_new_release_being_verified_keeps_the_older_one(self):
        """9.5 is being verified, or waits for a verification, though the
        daemon says it holds all of it: 9.4 is kept with its data, and the
        line says why."""
        # (why 9.5 does not seed, whose verification is held: 9.5's own, or
        # the one it waits behind)
        cases = [("being verified", NEW), ("waiting to be verified", OTHER)]
        for why, held in cases:
            with self.subTest(why):
                self.clear()
                self.seed_rocky(*{held} - {NEW})
                with self.verification_held(held):
                    if held != NEW:
                        self.verify(NEW, status=1)
                    self.assertRun(self.follow("-distro", "rocky"), 0,
                                   [LATEST, NEW.encode() + b" added"], lines(KEPT + why))
                    self.assertEqual(self.held(), sorted({OLD, NEW, held}))
                    self.assertDataKept([OLD])


def release(fifo):
    """Opens the other end of `fifo` and closes it again: the daemon's open
    of it for reading returns, and its read then finds no data. With no
    reader waiting, there is nothing to release."""
    try:
        os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
    except OSError as e:
        if e.errno != errno.ENXIO:
            raise


if __name__ == "__main__":
    unittest.main()
