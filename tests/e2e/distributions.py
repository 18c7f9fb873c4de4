"""The distributions the built binary knows, as `isoferry list` prints them,
and the check that a table of per-distribution fixtures has a row for exactly
those words.

No test writes the words out: each one that needs all of them reads them here,
and one that keeps a fixture per distribution (its pages, torrents or names)
takes its rows through listed_rows, so a distribution added without its
fixture fails that test, naming the word, instead of being left out.
"""

import functools
import re

from e2e.harness import run

LIST_HEADING = b"Supported distributions:\n"
LIST_LINE = re.compile(rb"\* ([a-z0-9-]+)")


def words_of(out):
    """The words of `list`'s output, in its order: the heading, then a line
    "* WORD" per word and nothing else, each word once. Raises
    AssertionError for any other output."""
    if not out.startswith(LIST_HEADING) or not out.endswith(b"\n"):
        raise AssertionError("not the output of list: %r" % out)
    words = []
    for line in out[len(LIST_HEADING):-1].split(b"\n"):
        found = LIST_LINE.fullmatch(line)
        if found is None:
            raise AssertionError("not a line of list: %r (output %r)" % (line, out))
        words.append(found.group(1).decode())
    if len(set(words)) != len(words):
        raise AssertionError("list prints a word twice: %r" % out)
    return words


@functools.cache
def listed_words():
    """The words `isoferry list` prints, in its order (see words_of)."""
    code, out, err = run(["list"])
    if (code, err) != (0, b""):
        raise AssertionError("isoferry list exited %d: %r" % (code, err))
    return tuple(words_of(out))


def listed_rows(table, what):
    """[(word, row)] of `table`, a dict keyed by distribution word, in the
    order of `list`. Raises AssertionError unless its keys are exactly the
    listed words; `what` names the rows in the message."""
    words = listed_words()
    missing = [word for word in words if word not in table]
    unknown = sorted(set(table) - set(words))
    if missing or unknown:
        raise AssertionError("the table of %s does not match `isoferry list`: no row for %s; "
                             "rows for %s, which it does not print" % (what, missing, unknown))
    return [(word, table[word]) for word in words]
