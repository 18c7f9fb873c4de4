"""The distributions' fixtures (tests/distributions.json, read through
fixtures.py) against the built binary: a fixture for exactly the words
`isoferry list` prints. This is the one test that fails for a distribution
without its fixture, naming it; the others skip it or leave it out."""

import unittest

from e2e.distributions import listed_rows
from e2e.fixture_world import SHAPES
from e2e.fixtures import FIXTURES


class FixturesTest(unittest.TestCase):
    def test_a_fixture_for_every_listed_word(self):
        listed_rows(FIXTURES, "distribution fixtures (tests/distributions.json)")

    def test_each_fixture_is_whole(self):
        """A world of a shape fixture_world.py serves; a newest release with
        torrents, or the end of its torrents instead; torrents of an older
        release."""
        for word, fixture in FIXTURES.items():
            with self.subTest(word=word):
                self.assertIn(fixture.world["pages"], SHAPES)
                self.assertEqual(fixture.newest is None, fixture.ended is not None)
                self.assertEqual(bool(fixture.newest_torrents), fixture.newest is not None)
                self.assertNotEqual(fixture.older_torrents, ())


if __name__ == "__main__":
    unittest.main()
