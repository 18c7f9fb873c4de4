"""The manual page names the distributions that `isoferry list` prints.

The page lists them in prose under its *list* command; the binary prints
them from the distribution table. A row added to the table, or a word
changed in it, fails here until the page says the same.
"""

import os
import re
import unittest

from e2e.harness import TESTS_DIR, BinaryCase, run

PAGE = os.path.join(os.path.dirname(TESTS_DIR), "doc", "isoferry.1.scd")
HEADING = b"Supported distributions:\n"


def page_words(text):
    """The words of the page's "a heading: w1, w2, ... wn." sentence."""
    found = re.search(r"a heading: ([a-z0-9, \t\n]*?)\.", text)
    if found is None:
        raise AssertionError("the page has no 'a heading: ...' list under *list*")
    return [w.strip() for w in found.group(1).split(",")]


class ManualPageTest(BinaryCase):
    def test_page_lists_the_words_of_list_in_its_order(self):
        code, out, err = run(["list"])
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(HEADING), out)
        printed = [line.removeprefix(b"* ").decode()
                   for line in out[len(HEADING):].splitlines()]
        with open(PAGE, encoding="utf-8") as page:
            self.assertEqual(page_words(page.read()), printed)

    def test_reads_the_list_sentence_whole(self):
        self.assertEqual(page_words("Prints them under\n\ta heading: a, b,\n\tc. It"),
                         ["a", "b", "c"])
        with self.assertRaises(AssertionError):
            page_words("no list here")


if __name__ == "__main__":
    unittest.main()
