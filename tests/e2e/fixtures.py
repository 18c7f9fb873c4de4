"""Each distribution's fixture, keyed by its word: tests/distributions.json,
the one place that says what the tests and bench_follow serve and expect of
a distribution. The C++ tests read the same file.

An entry holds:
- "marker": what its torrent names open with, as status groups them;
- "newest": the release the loopback world offers as its newest (null for
  one that ended its torrents), and "older", a release before it;
- "newest_torrents": the names of what add takes of the newest release, in
  the order it takes them; "older_torrents": names of the older release's
  torrents, as the daemon would hold them;
- "ended" (only where it ended its torrents): what follow says as it leaves
  it out, and check's result for it;
- "world": how its pages are served, "pages" naming the shape
  (fixture_world.py serves each) and the rest that shape's data;
- "note" (optional): why the world looks as it does.

Only test_fixtures.py compares the words with `isoferry list`; every other
reader takes covered(), the listed words that have a fixture, and a test that
needs every distribution served skips while one has none
(skip_unless_all_covered), so a word without a fixture fails that one test.
"""

import json
import os
from dataclasses import dataclass

from e2e.distributions import listed_words

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    "distributions.json")


@dataclass(frozen=True)
class Ended:
    follow: str  # after "WORD: left out: "
    check: str  # check's RESULT


@dataclass(frozen=True)
class Fixture:
    word: str
    marker: str
    newest: str | None
    older: str
    newest_torrents: tuple
    older_torrents: tuple
    world: dict
    ended: Ended | None = None
    note: str = ""


def _load():
    with open(PATH, encoding="utf-8") as f:
        entries = json.load(f)
    fixtures = {}
    for word, entry in entries.items():
        entry = dict(entry)
        ended = entry.pop("ended", None)
        fixtures[word] = Fixture(
            word=word, ended=Ended(**ended) if ended else None,
            newest_torrents=tuple(entry.pop("newest_torrents")),
            older_torrents=tuple(entry.pop("older_torrents")), **entry)
    return fixtures


FIXTURES = _load()


def covered():
    """[(word, Fixture)] of the words `isoferry list` prints that have a
    fixture, in the order of `list`."""
    return [(word, FIXTURES[word]) for word in listed_words() if word in FIXTURES]


def uncovered():
    """The listed words without a fixture, in the order of `list`."""
    return [word for word in listed_words() if word not in FIXTURES]


def skip_unless_all_covered(case):
    """Skips `case` (a unittest.TestCase) while a listed word has no
    fixture: test_fixtures.py fails for it, naming it."""
    missing = uncovered()
    if missing:
        case.skipTest("no fixture for %s (test_fixtures fails for it)" % ", ".join(missing))


def of_pages(pages):
    """[(word, Fixture)] of the covered words whose world has that shape."""
    return [(word, f) for word, f in covered() if f.world["pages"] == pages]
