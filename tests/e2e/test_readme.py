"""The README names the distributions the binary answers to, and gives the
test command that CI runs.

The README has one table of distributions, a row per word of `isoferry
list` in its order; doc/distributions.md has another, of their markers and
release indexes. A row added to the catalog, or a word changed in it, fails
here until both tables say the same. CI runs `.ci/run`, which runs the
README's test command; a newcomer runs the README's two commands as written.
"""

import os
import re
import shlex
import unittest

from e2e.distributions import listed_words
from e2e.harness import TESTS_DIR, BinaryCase

ROOT = os.path.dirname(TESTS_DIR)
TABLE_HEADING = re.compile(r"^\|\s*word\s*\|.*\n\|[-| ]+\|\n", re.M)


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as text:
        return text.read()


def distribution_words(text):
    """The words of the first column of the text's one table of
    distributions, the table whose heading opens with `word`, in row order.
    Raises AssertionError for no such table or more than one."""
    headings = list(TABLE_HEADING.finditer(text))
    if len(headings) != 1:
        raise AssertionError("%d tables of distributions, not one" % len(headings))
    words = []
    for row in text[headings[0].end():].split("\n"):
        if not row.startswith("|"):
            break
        words.append(row.split("|")[1].strip().strip("`"))
    return words


def section(text, name):
    """The body of the text's section `## name`, up to the next one."""
    for part in re.split(r"^## ", text, flags=re.M)[1:]:
        heading, _, body = part.partition("\n")
        if heading == name:
            return body
    raise AssertionError("no section %s" % name)


def commands(body):
    """The shell commands shown indented in `body`, as lists of words."""
    return [shlex.split(line) for line in re.findall(r"^    (\S.*)$", body, re.M)]


def ci_command():
    """The words of the command that `.ci/run` hands the process to."""
    found = re.findall(r"^exec (.*)$", read(".ci/run"), re.M)
    if len(found) != 1:
        raise AssertionError(".ci/run has %d exec lines, not one" % len(found))
    return shlex.split(found[0])


def without_shell(words):
    """A script's command as it runs with or without `bash` before it."""
    return words[1:] if words[:1] == ["bash"] else words


class ReadmeTest(BinaryCase):
    def test_tables_list_the_words_of_list_in_its_order(self):
        for path in ("README.md", "doc/distributions.md"):
            with self.subTest(path=path):
                self.assertEqual(distribution_words(read(path)), list(listed_words()))

    def test_readme_test_command_is_the_one_ci_runs(self):
        run_command, test_command = commands(section(read("README.md"), "Two commands"))
        self.assertEqual(without_shell(test_command), without_shell(ci_command()))
        for words in (run_command, test_command):
            with self.subTest(command=words):
                self.assertTrue(os.access(os.path.join(ROOT, words[0]), os.X_OK), words)

    def test_reads_one_table_of_distributions(self):
        text = ("| status | when |\n|---|---|\n| 0 | ok |\n\n| word | what |\n|---|---|\n"
                "| `alpha` | A |\n| beta-2 | B |\nafter\n| gamma | C |\n")
        self.assertEqual(distribution_words(text), ["alpha", "beta-2"])
        for wrong in ("| status | when |\n|---|---|\n", text + "\n| word | x |\n|---|---|\n"):
            with self.assertRaises(AssertionError):
                distribution_words(wrong)

    def test_reads_the_commands_of_a_section(self):
        text = ("## Two commands\n\nRun:\n\n    a/b.sh x 'y z'\n\nTest:\n\n    bash c.sh\n\n"
                "## Next\n\n    d\n")
        self.assertEqual(commands(section(text, "Two commands")), [["a/b.sh", "x", "y z"],
                                                                   ["bash", "c.sh"]])
        self.assertEqual(without_shell(["bash", "c.sh"]), ["c.sh"])
        with self.assertRaises(AssertionError):
            section(text, "Missing")


if __name__ == "__main__":
    unittest.main()
