"""The manual page names the sub-commands, flags and distributions that the
binary answers to.

The page lists the distributions in prose under its *list* command; the
binary prints them from the distribution table. Each sub-command has a line
in SYNOPSIS and an entry in COMMANDS naming its flags, and OPTIONS an entry
per flag; the binary's `-h` prints each sub-command's flags. The *status*
entry shows the columns of its two tables and OPTIONS the keys of its JSON,
which the binary prints for a scripted daemon. A row added to a table, or a
word changed in it, fails here until the page says the same.
"""

import json
import os
import re
import unittest

from e2e.distributions import listed_words
from e2e.harness import TESTS_DIR, BinaryCase, run
from e2e.test_faults import fake_daemon_env
from support.fake_daemon import FakeDaemon

PAGE = os.path.join(os.path.dirname(TESTS_DIR), "doc", "isoferry.1.scd")
# The words the binary takes as sub-commands; it prints no list of them.
SUBCOMMANDS = ["add", "remove", "follow", "status", "check", "list"]
# The first words that ask about the program itself, not a sub-command.
TOP_LEVEL_WORDS = ["-h", "--help", "help", "--version"]


def page_words(text):
    """The words of the page's "a heading: w1, w2, ... wn." sentence."""
    found = re.search(r"a heading: ([a-z0-9, \t\n-]*?)\.", text)
    if found is None:
        raise AssertionError("the page has no 'a heading: ...' list under *list*")
    return [w.strip() for w in found.group(1).split(",")]


def section(text, name):
    """The body of the page's section `# name`, up to the next one."""
    found = re.search(r"^# %s\n(.*?)(?=^# |\Z)" % re.escape(name), text, re.M | re.S)
    if found is None:
        raise AssertionError("the page has no section %s" % name)
    return found.group(1)


def synopsis(text):
    """[(sub-command, the rest of its line)] of SYNOPSIS, in page order."""
    return re.findall(r"^\*isoferry\* \*([a-z]+)\*(.*)$", section(text, "SYNOPSIS"), re.M)


def commands(text):
    """[(sub-command, the rest of its line)] of the entries of COMMANDS: the
    lines that open with a word in bold, their description indented below."""
    return re.findall(r"^\*([a-z]+)\*(.*)$", section(text, "COMMANDS"), re.M)


def flags(rest):
    """The flags in bold in an entry's line, in name order as -h prints them."""
    return sorted(re.findall(r"\*(-[a-z]+)\*", rest))


def options(text):
    """The flags that OPTIONS has an entry for, in page order."""
    return re.findall(r"^\*(-[a-z]+)\*", section(text, "OPTIONS"), re.M)


def help_flags(subcommand):
    """The flags `isoferry SUBCOMMAND -h` prints, in its order; none for a
    sub-command that takes no flags and so does what it always does."""
    code, out, err = run([subcommand, "-h"])
    if code != 0:
        raise AssertionError("%s -h exited %d: %r" % (subcommand, code, err))
    usage = b"Usage of %s:\n" % subcommand.encode()
    if not err.startswith(usage):
        if err != b"" or out == b"":
            raise AssertionError("%s -h printed no usage: %r %r" % (subcommand, out, err))
        return []
    return [f.decode() for f in re.findall(rb"^  (-\S+)", err, re.M)]


def entry(body, head):
    """The description under the line of `body` that opens with `head` in
    bold: its indented lines and the empty lines between them."""
    found = re.search(r"^\*%s\*.*\n((?:\t.*\n|\n)*)" % re.escape(head), body, re.M)
    if found is None:
        raise AssertionError("no entry *%s*" % head)
    return found.group(1)


def columns(description):
    """The words of each line indented twice, as a table's heading is shown."""
    return [line.split() for line in re.findall(r"^\t\t(\S.*)$", description, re.M)]


def key_lists(description):
    """The bold words of each "the keys *a*, *b* and *c*, in that order"."""
    sentences = re.findall(r"the\s+keys\s+(.*?),\s+in\s+that\s+order", description, re.S)
    return [re.findall(r"\*([a-z_]+)\*", keys) for keys in sentences]


def object_keys(description):
    """The keys of the JSON object shown indented twice."""
    found = re.search(r"^\t\t(\{.*\})$", description, re.M)
    if found is None:
        raise AssertionError("no JSON object in %r" % description)
    return re.findall(r'"([a-z_]+)":', found.group(1))


# One torrent of a distribution and one of none, as the daemon lists them.
TORRENTS = [
    {"id": 1, "name": "Rocky-9.5-x86_64-dvd", "hashString": "ab" * 20,
     "sizeWhenDone": 11 << 30, "leftUntilDone": 0, "uploadedEver": 23 << 30,
     "peersConnected": 3, "rateUpload": 1 << 20, "addedDate": 1734600000, "status": 6,
     "isStalled": False, "error": 0, "errorString": ""},
    {"id": 2, "name": "some-other-image.iso", "hashString": "cd" * 20,
     "sizeWhenDone": 1 << 30, "leftUntilDone": 1 << 29, "uploadedEver": 0,
     "peersConnected": 0, "rateUpload": 0, "addedDate": 1734500000, "status": 4,
     "isStalled": True, "error": 0, "errorString": ""},
]
LISTING = [{"echo_tag": True, "body": {"result": "success", "arguments": {"torrents": TORRENTS}}}]


def status_output(*args):
    """What `isoferry status ARGS` prints for a daemon holding TORRENTS."""
    with FakeDaemon(LISTING) as fake:
        code, out, err = run(["status", *args], fake_daemon_env(fake.port))
        asked = len(fake.requests)
    if (code, err, asked) != (0, b"", 1):
        raise AssertionError("status %s: rc %d, %d requests, stderr %r" % (args, code, asked, err))
    return out.decode()


def read_page():
    with open(PAGE, encoding="utf-8") as page:
        return page.read()


class ManualPageTest(BinaryCase):
    def test_page_lists_the_words_of_list_in_its_order(self):
        self.assertEqual(page_words(read_page()), list(listed_words()))

    def test_reads_the_list_sentence_whole(self):
        self.assertEqual(page_words("Prints them under\n\ta heading: a, b,\n\tc. It"),
                         ["a", "b", "c"])
        with self.assertRaises(AssertionError):
            page_words("no list here")

    def test_synopsis_and_commands_show_each_sub_command_alike(self):
        text = read_page()
        self.assertEqual([word for word, _ in synopsis(text)], SUBCOMMANDS)
        self.assertEqual(commands(text), synopsis(text))

    def test_synopsis_and_options_show_the_top_level_words(self):
        text = read_page()
        shown = re.findall(r"^\*isoferry\* (\*-.*)$", section(text, "SYNOPSIS"), re.M)
        self.assertEqual(re.findall(r"\*([a-z-]+)\*", " ".join(shown)), TOP_LEVEL_WORDS)
        described = section(text, "OPTIONS")
        for word in TOP_LEVEL_WORDS:
            with self.subTest(word=word):
                self.assertIn("*%s*" % word, described)

    def test_each_command_names_the_flags_its_help_prints(self):
        for word, rest in commands(read_page()):
            with self.subTest(subcommand=word):
                self.assertEqual(flags(rest), help_flags(word))

    def test_options_describe_every_flag_of_every_help(self):
        printed = {"-h"}
        for word in SUBCOMMANDS:
            printed.update(help_flags(word))
        described = options(read_page())
        self.assertEqual(len(described), len(set(described)), described)
        self.assertEqual(set(described), printed)

    def test_status_shows_the_columns_of_its_tables(self):
        shown = columns(entry(section(read_page(), "COMMANDS"), "status"))
        printed = [status_output(*args).splitlines()[0].split()
                   for args in ([], ["-distro", "rocky"])]
        self.assertEqual(shown, printed)

    def test_json_option_names_the_keys_status_prints(self):
        description = entry(section(read_page(), "OPTIONS"), "-json")
        report = json.loads(status_output("-json", "-distro", "rocky"))
        distribution_keys, torrent_keys = key_lists(description)
        self.assertEqual(object_keys(description), list(report))
        [rocky] = report["distributions"]
        self.assertEqual(distribution_keys + ["torrent_list"], list(rocky))
        self.assertEqual(torrent_keys, list(rocky["torrent_list"][0]))
        for name in ("other", "total"):
            with self.subTest(counts=name):
                self.assertEqual(distribution_keys[1:], list(report[name]))

    def test_reads_entries_by_section_and_flags_by_name(self):
        text = ("# SYNOPSIS\n\n*isoferry* *go* *-b* _x_ [*-a*]\n\n"
                "# COMMANDS\n\n*go* *-b* _x_ [*-a*]\n\tGoes, *-b* first.\n\n"
                "# OPTIONS\n\n*-b* _x_\n\tThe x.\n\n*-a*\n\tAlso.\n")
        self.assertEqual(synopsis(text), [("go", " *-b* _x_ [*-a*]")])
        self.assertEqual(commands(text), synopsis(text))
        self.assertEqual(flags(commands(text)[0][1]), ["-a", "-b"])
        self.assertEqual(options(text), ["-b", "-a"])
        with self.assertRaises(AssertionError):
            section(text, "FILES")

    def test_reads_an_entry_its_headings_and_its_keys(self):
        text = ("*go* [*-a*]\n\tGoes with the columns\n\n\t\tone  two\n\n"
                "\tand the keys *x_y*, *z*\n\tand *w*, in that order:\n\n"
                "\t\t{\"p\": [...], \"q\": {...}}\n\n\tAlso the\n\tkeys *v*, in that\n\torder.\n"
                "*stop*\n\tStops with the keys *u*, in that order.\n")
        description = entry(text, "go")
        self.assertEqual(columns(description), [["one", "two"], ['{"p":', "[...],", '"q":',
                                                                  "{...}}"]])
        self.assertEqual(key_lists(description), [["x_y", "z", "w"], ["v"]])
        self.assertEqual(object_keys(description), ["p", "q"])
        self.assertEqual(key_lists(entry(text, "stop")), [["u"]])
        for missing in (lambda: entry(text, "bogus"), lambda: object_keys(entry(text, "stop"))):
            with self.assertRaises(AssertionError):
                missing()

    def test_help_flags_refuses_a_word_that_is_no_sub_command(self):
        with self.assertRaises(AssertionError):
            help_flags("bogus")


if __name__ == "__main__":
    unittest.main()
