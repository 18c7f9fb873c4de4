"""The command line and the daemon settings, through the built binary.

No real daemon here: every run that could send something has all its
traffic (direct or by proxy) pointed at a scripted fake daemon, and the
test checks what, if anything, arrived there.
"""

import calendar
import os
import re
import time
import unittest

from e2e.distributions import LIST_HEADING, listed_words, words_of
from e2e.harness import ADD_USAGE, REMOVE_USAGE, BinaryCase, log_messages, run, split_log
from e2e.test_install import SOURCE_DIR, code_settings, project_version
from e2e.test_manual_page import SUBCOMMANDS
from support.fake_daemon import FakeDaemon

# Every step answers 500, so a request that gets through is visible and
# fails the run in a known way.
REFUSE_ALL = [{"status": 500}]
GET_FAILED_500 = b"'torrent-get' rpc method failed: HTTP error 500: Internal Server Error"
DISAGREE = (b"expected -distro NAME -relver VERSION, in that order: "
            b"the flags and the positions disagree")
EMPTY_RELEASE = b"leave -relver out to remove every release: the release is empty"
# What -h, --help and help print on standard output, and a run with no word
# on standard error after its error.
USAGE = b"""Usage: isoferry SUB-COMMAND [FLAGS]

  add      hands the daemon the torrents of a release
  check    tells what each distribution publishes now; asks no daemon
  follow   adds a distribution's newest release, removes those it replaces
  list     prints the words of the distributions
  remove   removes a distribution's torrents, with their data
  status   shows what the daemon seeds, per distribution

isoferry SUB-COMMAND -h prints the flags of a sub-command, isoferry --version
the version.

The daemon's settings, which add, remove, follow and status read:
  TX_RPC_URL        the daemon's host name or address; may be empty
  TX_RPC_USER       the RPC user name; may be empty
  TX_RPC_PASS       the RPC password; may be empty, never printed
  TX_RPC_PORT       the RPC port, 0 meaning 9091; required
  TX_RPC_USE_HTTPS  true or false: whether to talk HTTPS; required
  TX_RPC_PROTOCOL   legacy, jsonrpc, or empty: as the daemon offers

Where add and follow put each release, and the room they leave:
  ISOFERRY_DOWNLOAD_DIR  each distribution's folder, %d standing for its word
  ISOFERRY_MIN_FREE      space each folder keeps free (follow: 1G; 0: no check)

The manual page tells the rest: man isoferry
"""


def seeding_variables():
    """The ISOFERRY_ variables add and follow read for their folders and
    free space."""
    with open(os.path.join(SOURCE_DIR, "src", "command", "seeding_space.cpp")) as f:
        names = set(re.findall(r'"(ISOFERRY_[A-Z_]+)"', f.read()))
    assert names
    return names


def catch_all_env(port, **settings):
    """Valid TX_RPC_ settings for the fake at `port`, with every proxy
    variable pointing at it too: whatever the binary sends, and to
    wherever, lands in the fake's log. A setting of None is left unset."""
    proxy = "http://127.0.0.1:%d" % port
    env = {name: proxy for name in ("http_proxy", "HTTP_PROXY", "https_proxy",
                                    "HTTPS_PROXY", "all_proxy", "ALL_PROXY")}
    env.update(NO_PROXY="", no_proxy="", TX_RPC_URL="127.0.0.1",
               TX_RPC_USER="user", TX_RPC_PASS="pass",
               TX_RPC_PORT=str(port), TX_RPC_USE_HTTPS="false")
    for name, value in settings.items():
        if value is None:
            env.pop(name)
        else:
            env[name] = value
    return env


def list_output():
    """The heading, then a line per distribution word. (The words are the
    manual page's, test_manual_page checks, and every e2e fixture table has
    a row for each.)"""
    return LIST_HEADING + b"".join(b"* %s\n" % word.encode() for word in listed_words())


class ListTest(BinaryCase):
    def test_list_prints_the_distributions(self):
        words = list(listed_words())
        self.assertEqual(words, sorted(words), "not in alphabetical order")
        cases = [["list"], ["list", "-h"], ["list", "whatever", "-x"],
                 ["list", "-distro", "fedora", "-relver", "40"]]
        for args in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args), (0, list_output(), b""))

    def test_list_reads_no_setting(self):
        env = {"TX_RPC_PORT": "not a port", "TX_RPC_USE_HTTPS": "maybe"}
        self.assertEqual(run(["list"], env), (0, list_output(), b""))

    def test_each_listed_word_names_a_distribution(self):
        # remove of a distribution asks the daemon for its torrents first
        # (which the fake refuses); a word it does not know ends the run before.
        for word in listed_words():
            with self.subTest(distro=word):
                with FakeDaemon(REFUSE_ALL) as fake:
                    result = run(["remove", "-distro", word, "-relver", "1"],
                                 catch_all_env(fake.port))
                    self.assertEqual(len(fake.requests), 1)
                self.assertLog(result, 1, [GET_FAILED_500])

    def test_reads_only_the_output_of_list(self):
        self.assertEqual(words_of(LIST_HEADING + b"* a1\n* b\n"), ["a1", "b"])
        for out in [b"", b"* a\n", LIST_HEADING, LIST_HEADING + b"* a", LIST_HEADING + b"* a\n\n",
                    LIST_HEADING + b"- a\n", LIST_HEADING + b"* A\n", LIST_HEADING + b"* a b\n",
                    LIST_HEADING + b"* a\n* a\n", LIST_HEADING + b"*  a\n"]:
            with self.subTest(out=out), self.assertRaises(AssertionError):
                words_of(out)


class CommandLineTest(BinaryCase):
    """Each wrong command line ends with one log line, before any request."""

    def run_caught(self, args):
        with FakeDaemon(REFUSE_ALL) as fake:
            result = run(args, catch_all_env(fake.port))
            self.assertEqual(fake.requests, [], "a wrong command line sent something")
        return result

    def test_one_log_line_and_status_1(self):
        cases = [
            (["ADD"], b"unknown subcommand: ADD"),
            # Only -h, --help, help and --version ask about the program.
            (["-help"], b"unknown subcommand: -help"),
            (["HELP"], b"unknown subcommand: HELP"),
            (["--h"], b"unknown subcommand: --h"),
            (["-version"], b"unknown subcommand: -version"),
            (["version"], b"unknown subcommand: version"),
            (["-V"], b"unknown subcommand: -V"),
            (["add"], b"see -h for usage options"),
            (["remove"], b"see -h for usage options"),
            (["add", "-distro", "fedora"], b"please enter a release version"),
            (["add", "-distro", "nosuch"], b"please enter a release version"),
            (["add", "-distro", "Fedora", "-relver", "40"], b"unknown distro: Fedora"),
            (["add", "-relver", "40", "-distro", "fedora"], b"unknown distro: 40"),
            (["add", "-distro=fedora", "-relver=40"], b"please enter a release version"),
            (["remove", "-distro=fedora", "-relver=40"], b"unknown distro: -relver=40"),
            (["remove", "-distro", "nosuch"], b"unknown distro: nosuch"),
            (["add", "-distro", "nosuch", "-relver", "1", "extra"], b"unknown distro: nosuch"),
            # Three and five entries: a position the vector does not have.
            (["add", "fedora"], b"see -h for usage options"),
            (["remove", "fedora"], b"see -h for usage options"),
            (["add", "-distro", "fedora", "40"], b"please enter a release version"),
            (["remove", "-distro", "fedora", "40"], b"please enter a release version"),
            # remove acts only on what its flags and the positions agree on,
            # and on no empty release; the errors above still come first.
            (["remove", "-relver=12.4.0", "debian"], DISAGREE),
            (["remove", "--", "debian"], DISAGREE),
            (["remove", "-distro", "debian", "--", "12.4.0"], DISAGREE),
            (["remove", "-distro", "debian", "-relver", "12", "-relver", "13"], DISAGREE),
            (["remove", "-distro", "debian", "-relver", ""], EMPTY_RELEASE),
            (["remove", "-distro", "nixos", "-relver", ""], EMPTY_RELEASE),
            (["remove", "-relver=12.4.0", "nosuch"], b"unknown distro: nosuch"),
            (["remove", "-distro", "nosuch", "-relver", ""], b"unknown distro: nosuch"),
            (["remove", "--", "debian", "x"], b"please enter a release version"),
            # An empty release and "*" (a glob that matched nothing) name no
            # release: leaving -relver out of remove is every release.
            (["remove", "-distro", "debian", "-relver", "*"],
             b'leave -relver out to remove every release: "*" is no release'),
            (["add", "-distro", "fedora", "-relver", ""],
             b"name the release to add with -relver: the release is empty"),
            (["add", "-distro", "nixos", "-relver", ""],
             b"name the release to add with -relver: the release is empty"),
            (["add", "-distro", "qubes", "-relver", "*"],
             b'name the release to add with -relver: "*" is no release'),
            (["add", "-distro", "nosuch", "-relver", ""], b"unknown distro: nosuch"),
            # Words from the command line are shown escaped.
            (["del\x1b]0;x\x07"], b"unknown subcommand: del\\x1b]0;x\\a"),
            (["add", "-distro", "fe\u202edora", "-relver", "40"],
             b"unknown distro: fe\\u202edora"),
            (["remove", "-distro", "deb\nian"], b"unknown distro: deb\\nian"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertLog(self.run_caught(args), 1, [message])

    def test_agreeing_command_lines_reach_the_daemon(self):
        # The counterpart of the refusals: each of these does send its
        # torrent-get (which the fake refuses).
        cases = [["remove", "-distro", "debian"], ["remove", "-distro", "debian", "-relver", "1*"],
                 ["remove", "--distro", "debian", "--relver", "12"],
                 ["remove", "-distro", "debian", "-relver", "12", "extra"]]
        for args in cases:
            with self.subTest(args=args):
                with FakeDaemon(REFUSE_ALL) as fake:
                    result = run(args, catch_all_env(fake.port))
                    self.assertEqual(len(fake.requests), 1)
                self.assertLog(result, 1, [GET_FAILED_500])

    def test_add_keeps_reading_the_positions(self):
        # add is not refused where remove is: the words at the positions are
        # its distribution and release, whatever the flags read.
        cases = [(["add", "--", "debian", "x", "12.5.0"], "12.5.0"),
                 (["add", "-distro", "debian", "-relver=1", "12.5.0"], "12.5.0")]
        for args, release in cases:
            with self.subTest(args=args):
                with FakeDaemon(REFUSE_ALL) as fake:
                    result = run(args, catch_all_env(fake.port))
                    requests = fake.requests
                self.assertLog(result, 1, [b"'torrent-add' rpc method failed: "
                                           b"HTTP error 500: Internal Server Error"])
                self.assertEqual(len(requests), 1)
                self.assertIn("/debian-%s-amd64-DVD-1.iso.torrent" % release,
                              requests[0]["json"]["arguments"]["filename"])

    def assertNoWord(self, result):
        """The error of a run with no word, then the usage, status 1."""
        code, out, err = result
        line, usage = err.split(b"\n", 1)
        self.assertEqual((code, out, log_messages(line + b"\n"), usage),
                         (1, b"", [b"you must pass a sub-command"], USAGE))

    def test_no_word_is_an_error_followed_by_the_usage(self):
        self.assertNoWord(self.run_caught([]))
        # Started with no entries at all. (Linux 5.18 and later hand the
        # program one empty name instead; older kernels pass none.)
        self.assertNoWord(self.run_caught(None))

    def test_top_level_words_print_on_standard_output(self):
        version = b"isoferry %s\n" % project_version().encode()
        # Words after them are not read: no distribution is looked up.
        cases = [(["-h"], USAGE), (["--help"], USAGE), (["help"], USAGE),
                 (["help", "add"], USAGE), (["-h", "-distro", "nosuch"], USAGE),
                 (["--version"], version), (["--version", "-x"], version)]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_caught(args), (0, text, b""))

    def test_usage_names_the_sub_commands_and_settings_there_are(self):
        # A sub-command or a setting added to the code, and not to the
        # usage, fails here; so does one the usage names and no code reads.
        shown = re.findall(rb"^  (\S+) ", USAGE, re.M)
        variable = re.compile(rb"TX_RPC_|ISOFERRY_")
        subcommands = [word for word in shown if not variable.match(word)]
        settings = [word.decode() for word in shown if variable.match(word)]
        self.assertEqual(subcommands, sorted(w.encode() for w in SUBCOMMANDS))
        for word in subcommands:
            with self.subTest(subcommand=word):
                self.assertNotEqual(run([word.decode(), "-h"])[0], 1, "not a sub-command")
        read = code_settings() | seeding_variables()
        self.assertEqual(set(settings), read)
        self.assertEqual(len(settings), len(read))

    def test_help_prints_usage_and_status_0(self):
        cases = [(["add", "-h"], ADD_USAGE), (["add", "--help"], ADD_USAGE),
                 (["add", "-help"], ADD_USAGE),
                 (["add", "-distro", "fedora", "-relver", "40", "-h"], ADD_USAGE),
                 (["remove", "--help"], REMOVE_USAGE), (["remove", "-h"], REMOVE_USAGE)]
        for args, usage in cases:
            with self.subTest(args=args):
                self.assertFlagExit(self.run_caught(args), 0, usage)

    def test_flag_errors_print_message_and_usage_status_2(self):
        cases = [
            (["add", "-x"], b"flag provided but not defined: -x\n" + ADD_USAGE),
            (["add", "-distro", "fedora", "-relver", "40", "--x=1"],
             b"flag provided but not defined: -x\n" + ADD_USAGE),
            (["remove", "-distro"], b"flag needs an argument: -distro\n" + REMOVE_USAGE),
            (["add", "-distro", "fedora", "-relver"],
             b"flag needs an argument: -relver\n" + ADD_USAGE),
            (["remove", "---distro", "x"], b"bad flag syntax: ---distro\n" + REMOVE_USAGE),
            (["add", "-=x"], b"bad flag syntax: -=x\n" + ADD_USAGE),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertFlagExit(self.run_caught(args), 2, text)

    def test_log_prefix_is_local_time(self):
        # A zone three hours east of UTC, so a UTC clock would show.
        before = int(time.time())
        code, out, err = run([], {"TZ": "XXX-3"})
        after = int(time.time())
        [(stamp, message)] = split_log(err[:err.index(b"\n") + 1])
        shown = calendar.timegm(time.strptime(stamp, "%Y/%m/%d %H:%M:%S")) - 3 * 3600
        self.assertEqual((code, out, message), (1, b"", b"you must pass a sub-command"))
        self.assertTrue(before <= shown <= after, (stamp, before, after))


class SettingsTest(BinaryCase):
    """Settings are checked before anything is sent.

    In settings and messages, "{port}" stands for the fake daemon's port.
    """

    ARGS = ["remove", "-distro", "fedora"]

    def run_settings(self, args=None, **settings):
        """(result, requests the fake saw, its port) for one run of `args`
        (ARGS when None)."""
        with FakeDaemon(REFUSE_ALL) as fake:
            port = str(fake.port)
            env = catch_all_env(fake.port, **{
                k: (v.replace("{port}", port) if isinstance(v, str) else v)
                for k, v in settings.items()})
            result = run(self.ARGS if args is None else args, env)
            return result, fake.requests, port

    def assertRefused(self, settings, message, args=None):
        result, requests, port = self.run_settings(args, **settings)
        self.assertLog(result, 1, [message.replace(b"{port}", port.encode())])
        self.assertEqual(requests, [], "a settings error sent something")

    def test_bad_port(self):
        cases = [
            (None, b'unsigned number: parsing "": invalid syntax'),
            ("", b'unsigned number: parsing "": invalid syntax'),
            ("65536", b'unsigned number: parsing "65536": value out of range'),
            ("99999x", b'unsigned number: parsing "99999x": value out of range'),
            ("6x99999", b'unsigned number: parsing "6x99999": invalid syntax'),
            ("-1", b'unsigned number: parsing "-1": invalid syntax'),
            ("1_000", b'unsigned number: parsing "1_000": invalid syntax'),
            ("\t", b'unsigned number: parsing "\\t": invalid syntax'),
            # The fake's own port, spoilt by one byte.
            (" {port}", b'unsigned number: parsing " {port}": invalid syntax'),
            ("{port} ", b'unsigned number: parsing "{port} ": invalid syntax'),
            ("+{port}", b'unsigned number: parsing "+{port}": invalid syntax'),
        ]
        for value, message in cases:
            with self.subTest(port=value):
                self.assertRefused({"TX_RPC_PORT": value}, message)

    def test_bad_https(self):
        cases = [
            (None, b'boolean: parsing "": invalid syntax'),
            ("", b'boolean: parsing "": invalid syntax'),
            ("yes", b'boolean: parsing "yes": invalid syntax'),
            (" true", b'boolean: parsing " true": invalid syntax'),
            ("tRUE", b'boolean: parsing "tRUE": invalid syntax'),
            ("no", b'boolean: parsing "no": invalid syntax'),
            ('a"b\\c', b'boolean: parsing "a\\"b\\\\c": invalid syntax'),
            ("\t1\n", b'boolean: parsing "\\t1\\n": invalid syntax'),
            (b"\x01\x7f", b'boolean: parsing "\\x01\\x7f": invalid syntax'),
            (b"\xff", b'boolean: parsing "\\xff": invalid syntax'),
            ("\u00e9", b'boolean: parsing "\xc3\xa9": invalid syntax'),
            ("\u0085", b'boolean: parsing "\\u0085": invalid syntax'),
        ]
        for value, message in cases:
            with self.subTest(https=value):
                self.assertRefused({"TX_RPC_USE_HTTPS": value}, message)

    def test_bad_protocol(self):
        cases = [
            ("json", b'protocol: parsing "json": invalid syntax'),
            ("JSONRPC", b'protocol: parsing "JSONRPC": invalid syntax'),
            ("Legacy", b'protocol: parsing "Legacy": invalid syntax'),
            (" legacy", b'protocol: parsing " legacy": invalid syntax'),
            ("jsonrpc\n", b'protocol: parsing "jsonrpc\\n": invalid syntax'),
            ("2.0", b'protocol: parsing "2.0": invalid syntax'),
            (b"\xff", b'protocol: parsing "\\xff": invalid syntax'),
            ("\u202ejsonrpc", b'protocol: parsing "\\u202ejsonrpc": invalid syntax'),
        ]
        for value, message in cases:
            with self.subTest(protocol=value):
                self.assertRefused({"TX_RPC_PROTOCOL": value}, message)

    def test_protocol_is_read_after_https(self):
        self.assertRefused({"TX_RPC_USE_HTTPS": "yes", "TX_RPC_PROTOCOL": "json"},
                           b'boolean: parsing "yes": invalid syntax')

    def test_good_protocols_reach_the_daemon(self):
        # The counterpart of the refusals: each good value sends, in its
        # protocol (the fake fails the request either way).
        for value, dialect in (("", "legacy"), ("legacy", "legacy"), ("jsonrpc", "jsonrpc")):
            with self.subTest(protocol=value):
                result, requests, _ = self.run_settings(TX_RPC_PROTOCOL=value)
                self.assertLog(result, 1, [GET_FAILED_500])
                self.assertEqual([r["dialect"] for r in requests], [dialect])

    def test_only_the_port_error_when_both_are_bad(self):
        cases = [
            ("abc", "yes", b'unsigned number: parsing "abc": invalid syntax'),
            (None, None, b'unsigned number: parsing "": invalid syntax'),
            ("70000", "", b'unsigned number: parsing "70000": value out of range'),
        ]
        for port, https, message in cases:
            with self.subTest(port=port, https=https):
                self.assertRefused({"TX_RPC_PORT": port, "TX_RPC_USE_HTTPS": https},
                                   message)

    def test_status_and_follow_name_the_bad_variable(self):
        # add and remove keep the conversion's words alone; the sub-commands
        # that came later say which variable holds the bad value.
        commands = [(["add", "-distro", "fedora", "-relver", "40"], False),
                    (["remove", "-distro", "fedora"], False),
                    (["status"], True), (["status", "-json"], True),
                    (["follow", "-distro", "fedora"], True),
                    (["follow", "-distro", "fedora", "-n"], True)]
        # (settings changed, the variable at fault, the conversion's words)
        settings = [({"TX_RPC_PORT": None}, b"TX_RPC_PORT",
                     b'unsigned number: parsing "": invalid syntax'),
                    ({"TX_RPC_PORT": "70000", "TX_RPC_USE_HTTPS": "yes"}, b"TX_RPC_PORT",
                     b'unsigned number: parsing "70000": value out of range'),
                    ({"TX_RPC_USE_HTTPS": None}, b"TX_RPC_USE_HTTPS",
                     b'boolean: parsing "": invalid syntax'),
                    ({"TX_RPC_USE_HTTPS": "yes"}, b"TX_RPC_USE_HTTPS",
                     b'boolean: parsing "yes": invalid syntax'),
                    ({"TX_RPC_PROTOCOL": "json-rpc"}, b"TX_RPC_PROTOCOL",
                     b'protocol: parsing "json-rpc": invalid syntax')]
        for args, named in commands:
            for changed, variable, message in settings:
                with self.subTest(args=args, settings=changed):
                    self.assertRefused(changed, variable + b": " + message if named else message,
                                       args=args)

    def test_false_values_reach_the_daemon_over_http(self):
        # The counterpart of the refusals above: the same arrangement does
        # catch a request once the settings are good.
        for value in ("0", "f", "F", "false", "FALSE", "False"):
            with self.subTest(https=value):
                result, requests, port = self.run_settings(TX_RPC_USE_HTTPS=value)
                self.assertLog(result, 1, [GET_FAILED_500])
                # Direct: a loopback daemon is never reached through a proxy.
                self.assertEqual([(r["method"], r["path"]) for r in requests],
                                 [("POST", "/transmission/rpc")])

    def test_true_values_use_https(self):
        # The loopback daemon is asked direct, over TLS, which the plain fake
        # cannot read as a request: nothing arrives as plain HTTP.
        for value in ("1", "t", "T", "true", "TRUE", "True"):
            with self.subTest(https=value):
                (code, out, err), requests, port = self.run_settings(TX_RPC_USE_HTTPS=value)
                [(_, message)] = split_log(err)
                self.assertEqual((code, out), (1, b""))
                self.assertTrue(message.startswith(
                    b"'torrent-get' rpc method failed: request error: "
                    b'Post "https://127.0.0.1:%s/transmission/rpc": ' % port.encode()), message)
                self.assertEqual(requests, [])

    def test_port_zero_and_leading_zeros(self):
        # Port 0 is the default port, where nothing listens here; with
        # leading zeros the port is the fake's own.
        (code, out, err), requests, port = self.run_settings(TX_RPC_PORT="0")
        [(_, message)] = split_log(err)
        self.assertEqual((code, out, requests), (1, b"", []))
        self.assertTrue(message.startswith(
            b"'torrent-get' rpc method failed: request error: "
            b'Post "http://127.0.0.1:9091/transmission/rpc": '), message)
        for value in ("0{port}", "00{port}"):
            with self.subTest(port=value):
                result, requests, port = self.run_settings(TX_RPC_PORT=value)
                self.assertLog(result, 1, [GET_FAILED_500])
                self.assertEqual([(r["method"], r["path"]) for r in requests],
                                 [("POST", "/transmission/rpc")])


if __name__ == "__main__":
    unittest.main()
