"""The README names the distributions the binary answers to, and gives the
test command that CI runs.

The README has one table of distributions, a row per word of `isoferry
list` in its order; doc/distributions.md has another, of their markers and
release indexes, where the flavours of Ubuntu's image server share one row. A
row added to the catalog, or a word changed in it, fails here until both
tables say the same. CI runs `.ci/run`, which runs the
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
# The README's rows of the image server's flavours say so in their source.
FLAVOUR_SOURCE = "release folder on `cdimage.ubuntu.com`"
FLAVOURS_ROW = "each flavour of the image server"


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as text:
        return text.read()


def distribution_rows(text):
    """The rows of the text's one table of distributions, the table whose
    heading opens with `word`, as lists of cells, in row order. Raises
    AssertionError for no such table or more than one."""
    headings = list(TABLE_HEADING.finditer(text))
    if len(headings) != 1:
        raise AssertionError("%d tables of distributions, not one" % len(headings))
    rows = []
    for row in text[headings[0].end():].split("\n"):
        if not row.startswith("|"):
            break
        rows.append([cell.strip() for cell in row.split("|")[1:-1]])
    return rows


def distribution_words(text):
    """The words of the first column of the text's one table of
    distributions (distribution_rows), in row order."""
    return [row[0].strip("`") for row in distribution_rows(text)]


def flavour_words(readme):
    """The words of the README's table whose torrents come from the image
    server's release folders."""
    return {row[0].strip("`") for row in distribution_rows(readme)
            if any(FLAVOUR_SOURCE in cell for cell in row[1:])}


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
        readme = read("README.md")
        self.assertEqual(distribution_words(readme), list(listed_words()))
        flavours = flavour_words(readme)
        self.assertIn("kubuntu", flavours)
        self.assertNotIn("ubuntu", flavours)
        details = distribution_words(read("doc/distributions.md"))
        self.assertEqual(details.count(FLAVOURS_ROW), 1, details)
        self.assertEqual([word for word in details if word != FLAVOURS_ROW],
                         [word for word in listed_words() if word not in flavours])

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
        self.assertEqual(distribution_rows(text)[1], ["beta-2", "B"])
        self.assertEqual(flavour_words("| word | from |\n|---|---|\n| `k` | its %s |\n| u | x |\n"
                                       % FLAVOUR_SOURCE), {"k"})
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
