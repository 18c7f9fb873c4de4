"""The program as people install it: `cmake --install`, the manual page, the
bash and zsh completions, the Debian package with its copyright file and
changelog, and the example timer units.

The build directory comes from ISOFERRY_BUILD_DIR, else the directory of
ISOFERRY_BIN, else ../build beside tests/. The install goes to a temporary
home's ~/.local, as a user would do it. Nothing here opens a network
connection: the only program runs are `isoferry list` and local tools.
"""

import datetime
import gzip
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import unittest

from e2e.distributions import listed_words
from e2e.harness import BINARY, PATH, TESTS_DIR, run

SOURCE_DIR = os.path.dirname(TESTS_DIR)
BUILD_DIR = os.environ.get("ISOFERRY_BUILD_DIR") or os.path.dirname(os.path.abspath(BINARY))
TOOL_TIMEOUT = 300.0

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "ENVIRONMENT",
            "EXIT STATUS", "EXAMPLES", "FILES", "SEE ALSO"]
SETTING = re.compile(r"TX_RPC_[A-Z_]*[A-Z]")
# The example units, each service with its timer: following the newest
# release, and seeding a release named in a file.
UNIT_PAIRS = [("isoferry-follow@.service", "isoferry-follow@.timer"),
              ("isoferry@.service", "isoferry@.timer")]
UNITS = [unit for pair in UNIT_PAIRS for unit in pair]

_home = None  # the temporary home the module installs into


def setUpModule():
    global _home
    _home = tempfile.mkdtemp(prefix="isoferry-install-")
    tool(["cmake", "--install", BUILD_DIR, "--prefix", prefix()])


def tearDownModule():
    shutil.rmtree(_home, ignore_errors=True)


def prefix(*parts):
    return os.path.join(_home, ".local", *parts)


def tool(args, env=None, check=True, stdin=None):
    """Runs a local tool with PATH and `env` only; its CompletedProcess (text).

    With `check`, a non-zero exit fails the test with the tool's output."""
    full_env = {"PATH": PATH, "HOME": _home, "LC_ALL": "C.UTF-8"}
    full_env.update(env or {})
    done = subprocess.run(args, env=full_env, input=stdin, capture_output=True,
                          text=True, timeout=TOOL_TIMEOUT)
    if check and done.returncode != 0:
        raise AssertionError("%s exited %d:\n%s%s" % (args, done.returncode,
                                                      done.stdout, done.stderr))
    return done


def code_settings():
    """The TX_RPC_ variables the daemon settings are read from."""
    with open(os.path.join(SOURCE_DIR, "src", "command", "daemon_settings.cpp")) as f:
        names = set(re.findall(r'"(TX_RPC_[A-Z_]+)"', f.read()))
    assert names
    return names


def project_version():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M)
    assert found, "no project version in the CMake cache"
    return found.group(1)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def gunzipped(path):
    """The bytes of the gzip file at `path`, which must store neither the
    name nor the time of what it holds (gzip -n), so that the same sources
    make the same package."""
    packed = read(path, "rb")
    flags, mtime = packed[3], int.from_bytes(packed[4:8], "little")
    assert (flags & 0x08, mtime) == (0, 0), "%s stores a name or a time" % path
    return gzip.decompress(packed)


def debian_changelog(markdown, maintainer):
    """The changelog Debian reads, as CHANGELOG.md's entries make it."""
    entries = re.findall(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)\n\n((?:- .*\n(?:  .*\n)*)+)",
                         markdown, re.M)
    assert entries, "no entry in CHANGELOG.md"
    written = []
    for version, date, items in entries:
        day = datetime.date.fromisoformat(date).strftime("%a, %d %b %Y")
        body = re.sub(r"^- ", "  * ", re.sub(r"^  +", "    ", items, flags=re.M), flags=re.M)
        written.append("isoferry (%s) unstable; urgency=medium\n\n%s\n -- %s  %s 00:00:00 +0000\n"
                       % (version, body, maintainer, day))
    return "\n".join(written)


def package_contact():
    with open(os.path.join(BUILD_DIR, "CPackConfig.cmake")) as f:
        return re.search(r'^set\(CPACK_PACKAGE_CONTACT "(.+)"\)$', f.read(), re.M).group(1)


class InstallTest(unittest.TestCase):
    """`cmake --install --prefix ~/.local` puts each file where its tool looks."""

    def test_installs_the_binary_page_and_completions(self):
        self.assertTrue(os.stat(prefix("bin", "isoferry")).st_mode & stat.S_IXUSR)
        built = {
            ("share", "bash-completion", "completions", "isoferry"):
                os.path.join(SOURCE_DIR, "completions", "isoferry.bash"),
            ("share", "zsh", "site-functions", "_isoferry"):
                os.path.join(SOURCE_DIR, "completions", "_isoferry"),
        }
        for unit in UNITS:
            built[("share", "doc", "isoferry", "examples", "systemd", unit)] = \
                os.path.join(SOURCE_DIR, "contrib", "systemd", unit)
        for parts, source in built.items():
            with self.subTest(path=os.path.join(*parts)):
                self.assertEqual(read(prefix(*parts), "rb"), read(source, "rb"))
        page = prefix("share", "man", "man1", "isoferry.1.gz")
        self.assertEqual(gunzipped(page), read(os.path.join(BUILD_DIR, "isoferry.1"), "rb"))

    def test_installed_binary_runs(self):
        done = subprocess.run([prefix("bin", "isoferry"), "list"], env={"PATH": PATH},
                              capture_output=True, timeout=TOOL_TIMEOUT)
        self.assertEqual((done.returncode, done.stdout, done.stderr), run(["list"]))

    def test_man_finds_the_page_through_path(self):
        # man-db maps each PATH entry's ../share/man: ~/.local/bin on PATH is enough.
        done = tool(["man", "-w", "isoferry"], env={"PATH": prefix("bin") + ":" + PATH})
        self.assertEqual(done.stdout.strip(), prefix("share", "man", "man1", "isoferry.1.gz"))

    def test_prefix_usr_puts_zsh_completion_where_debian_zsh_reads(self):
        root = os.path.join(_home, "staged")
        tool(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env={"DESTDIR": root})
        zsh_dir = os.path.join(root, "usr", "share", "zsh")
        self.assertEqual(os.listdir(zsh_dir), ["vendor-completions"])
        self.assertTrue(os.path.isfile(os.path.join(zsh_dir, "vendor-completions", "_isoferry")))


class ManPageTest(unittest.TestCase):
    """The page built from doc/isoferry.1.scd, read as man shows it."""

    @classmethod
    def setUpClass(cls):
        cls.page = os.path.join(BUILD_DIR, "isoferry.1")
        if not os.path.isfile(cls.page):
            raise AssertionError("%s was not built: CMake found no scdoc "
                                 "(scripts/deps.sh installs it)" % cls.page)
        # A width no line reaches, so no word is broken or hyphenated.
        shown = tool(["man", "--warnings", "-l", cls.page],
                     env={"MANWIDTH": "5000", "MANPAGER": "cat"})
        cls.text, cls.man_warnings = shown.stdout, shown.stderr

    def test_groff_renders_without_warnings(self):
        done = tool(["groff", "-ww", "-z", "-man", self.page], check=False)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.man_warnings, "")

    def test_sections_come_in_order(self):
        headings = [line for line in self.text.splitlines() if re.fullmatch(r"[A-Z][A-Z ]+", line)]
        self.assertEqual(headings, SECTIONS)

    def test_lists_exactly_the_distributions_of_isoferry_list(self):
        # One sentence under "list" holds them, in list order: a word added to
        # or dropped from the program, and not from the page, breaks it.
        commands = " ".join(self.section("COMMANDS").split())
        self.assertIn(": %s." % ", ".join(listed_words()), commands)

    def section(self, name):
        following = SECTIONS[SECTIONS.index(name) + 1]
        return self.text.split("\n%s\n" % name, 1)[1].split("\n%s\n" % following, 1)[0]

    def test_describes_exactly_the_settings_the_code_reads(self):
        self.assertEqual(set(SETTING.findall(self.section("ENVIRONMENT"))), code_settings())
        # And no example or note uses a setting the program does not read.
        self.assertLessEqual(set(SETTING.findall(self.text)), code_settings())

    def test_footer_carries_the_project_version(self):
        last = self.text.strip().splitlines()[-1]
        self.assertTrue(last.startswith("isoferry %s " % project_version()), last)

    def test_see_also_names_the_daemon(self):
        see_also = self.text.split("\nSEE ALSO\n", 1)[1]
        self.assertIn("transmission-daemon(1)", see_also)


# Drives the completion function that `complete -p isoferry` names, as
# readline would for the words given, the last one being completed.
BASH_DRIVER = r"""
source "$1" || exit 3
shift
registered=$(complete -p isoferry) || exit 4
fn=${registered#*-F }
fn=${fn%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$fn" isoferry "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for word in "${COMPREPLY[@]}"; do printf '%s\n' "$word"; done
"""


def fake_program(directory, words):
    """An `isoferry` in `directory` whose list prints `words`."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "isoferry")
    lines = "".join("echo '* %s'\n" % w for w in words)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n[ \"$1\" = list ] || exit 1\necho 'Supported distributions:'\n"
                + lines)
    os.chmod(path, 0o755)
    return path


# Position by position: the words typed before the one being completed, what
# is typed of it, and what the program accepts there. "DISTROS" stands for
# the words of `isoferry list`.
POSITIONS = [
    ([], "", ["add", "remove", "follow", "status", "check", "list", "help", "-h", "--help",
              "--version"]),
    ([], "re", ["remove"]),
    ([], "he", ["help"]),
    ([], "-", ["-h", "--help", "--version"]),
    ([], "--", ["--help", "--version"]),
    (["help"], "", []),
    (["-h"], "", []),
    (["--version"], "", []),
    (["add"], "", ["-distro", "-h"]),
    (["remove"], "-", ["-distro", "-h"]),
    (["add", "-distro"], "", "DISTROS"),
    (["remove", "--distro"], "", "DISTROS"),
    (["add", "-distro"], "f", ["fedora", "freebsd"]),
    (["add", "-distro", "fedora"], "", ["-relver"]),
    (["remove", "-distro", "rocky"], "", ["-relver"]),
    (["add", "-distro", "fedora", "-relver"], "", []),
    (["add", "-distro", "fedora", "-relver", "40"], "", []),
    (["add", "-relver"], "", []),
    (["list"], "", []),
    (["list", "-distro"], "", []),
    (["bogus"], "", []),
    (["bogus", "-distro"], "", []),
]

# follow reads its flags in any order, up to the first word that is not one.
# "DISTROS all" is the words of `isoferry list` and all; "MORE" the typed
# list followed by each word of `isoferry list` that it does not hold yet.
FOLLOW_POSITIONS = [
    ([], "fo", ["follow"]),
    (["follow"], "", ["-distro", "-relver", "-n", "-now", "-h"]),
    (["follow"], "-n", ["-n", "-now"]),
    (["follow", "-distro"], "", "DISTROS all"),
    (["follow", "--distro"], "", "DISTROS all"),
    (["follow", "-distro"], "al", ["almalinux", "all"]),
    (["follow", "-distro"], "rocky,", "MORE"),
    (["follow", "-distro"], "rocky,fedora,", "MORE"),
    (["follow", "-distro"], "rocky,f", ["rocky,fedora", "rocky,freebsd"]),
    (["follow", "-distro"], "rocky,r", ["rocky,raspios"]),
    (["follow", "-distro"], "rocky,raspios,r", []),
    (["follow", "-distro", "rocky"], "", ["-relver", "-n", "-now"]),
    (["follow", "-distro", "rocky"], "-n", ["-n", "-now"]),
    (["follow", "-n", "-relver", "8"], "", ["-distro", "-now"]),
    (["follow", "-distro", "all", "-relver", "9", "-now"], "", ["-n"]),
    (["follow", "-distro=rocky", "--now"], "", ["-relver", "-n"]),
    # A value that looks like a flag is still the value of the flag before it.
    (["follow", "-relver", "-n"], "", ["-distro", "-n", "-now"]),
    (["follow", "-relver"], "", []),
    (["follow", "-distro", "rocky", "-relver"], "", []),
    (["follow", "-distro", "rocky", "9"], "", []),
    (["follow", "--"], "", []),
]

# status reads its flags in any order too, and -distro takes one word of
# `isoferry list`: no all, no list after a comma.
STATUS_POSITIONS = [
    ([], "st", ["status"]),
    (["status"], "", ["-distro", "-json", "-h"]),
    (["status"], "-", ["-distro", "-json", "-h"]),
    (["status"], "-j", ["-json"]),
    (["status", "-distro"], "", "DISTROS"),
    (["status", "--distro"], "", "DISTROS"),
    (["status", "-json", "-distro"], "", "DISTROS"),
    (["status", "-distro"], "al", ["almalinux"]),
    (["status", "-distro"], "rocky,", []),
    (["status", "-distro"], "rocky,f", []),
    (["status", "-distro", "rocky"], "", ["-json"]),
    (["status", "-distro=rocky"], "", ["-json"]),
    (["status", "-json"], "", ["-distro"]),
    (["status", "--json"], "", ["-distro"]),
    (["status", "-json=false"], "", ["-distro"]),
    (["status", "-distro", "rocky", "-json"], "", []),
    # A value that looks like a flag is still the value of -distro.
    (["status", "-distro", "-json"], "", ["-json"]),
    # follow's flags are not status's.
    (["status", "-relver"], "", ["-distro", "-json"]),
    (["status", "-json", "rocky"], "", []),
    (["status", "rocky"], "", []),
    (["status", "--"], "", []),
]


# check takes status's flags, and -distro as follow's: all, or a list.
CHECK_POSITIONS = [
    ([], "ch", ["check"]),
    (["check"], "", ["-distro", "-json", "-h"]),
    (["check", "-distro"], "", "DISTROS all"),
    (["check", "-json", "-distro"], "rocky,", "MORE"),
    (["check", "-distro", "all"], "", ["-json"]),
    (["check", "-relver"], "", ["-distro", "-json"]),
    (["check", "rocky"], "", []),
]


def expected(candidates, typed):
    if candidates == "DISTROS":
        return [w for w in listed_words() if w.startswith(typed)]
    if candidates == "DISTROS all":
        return [w for w in list(listed_words()) + ["all"] if w.startswith(typed)]
    if candidates == "MORE":
        return [typed + w for w in listed_words() if w not in typed.split(",")]
    return candidates


class BashCompletionTest(unittest.TestCase):
    """The installed bash completion, driven through COMP_WORDS/COMP_CWORD."""

    def complete(self, words, env=None):
        script = prefix("share", "bash-completion", "completions", "isoferry")
        done = tool(["bash", "--norc", "--noprofile", "-c", BASH_DRIVER, "driver", script,
                     *words], env=env)
        self.assertEqual(done.stderr, "")
        return done.stdout.splitlines()

    def test_each_position_offers_what_the_program_accepts_there(self):
        for before, typed, candidates in (POSITIONS + FOLLOW_POSITIONS + STATUS_POSITIONS +
                                         CHECK_POSITIONS):
            with self.subTest(words=before + [typed]):
                self.assertEqual(self.complete([BINARY, *before, typed]),
                                 expected(candidates, typed))

    def test_distributions_come_from_the_program_at_completion_time(self):
        bin_dir = os.path.join(_home, "fake-bin")
        fake_program(bin_dir, ["alpha", "beta"])
        env = {"PATH": bin_dir + ":" + PATH}
        self.assertEqual(self.complete(["isoferry", "add", "-distro", ""], env),
                         ["alpha", "beta"])
        self.assertEqual(self.complete(["isoferry", "follow", "-distro", ""], env),
                         ["alpha", "beta", "all"])
        self.assertEqual(self.complete(["isoferry", "status", "-distro", ""], env),
                         ["alpha", "beta"])
        # A path typed for the program is the one asked.
        self.assertEqual(self.complete([BINARY, "add", "-distro", "al"], env), ["almalinux"])

    def test_no_program_offers_no_distribution_and_prints_nothing(self):
        if shutil.which("isoferry", path=PATH):
            self.skipTest("an isoferry is installed on " + PATH)
        self.assertEqual(self.complete(["isoferry", "add", "-distro", ""]), [])

    def test_bash_completion_loads_it_from_local_share(self):
        loader = "/usr/share/bash-completion/bash_completion"
        if not os.path.isfile(loader):
            self.skipTest("bash-completion is not installed")
        # The loader answers 124 ("try again") once it has loaded a completion.
        script = 'source %s && _completion_loader isoferry; complete -p isoferry' % loader
        done = tool(["bash", "--norc", "--noprofile", "-c", script])
        self.assertEqual(done.stdout.strip(), "complete -F _isoferry isoferry")


# Loads the completion the way a user's .zshrc does, then calls it with
# `words` and CURRENT set as zsh sets them, compadd printing what it is given.
# zsh itself then narrows that to what is typed; only the words given matter.
ZSH_DRIVER = r"""
fpath=("$1" $fpath)
autoload -U compinit && compinit -u -D || exit 3
[[ $_comps[isoferry] == _isoferry ]] || { print -u2 "compinit: $_comps[isoferry]"; exit 4 }
compadd() { [[ $1 == -- ]] && shift; print -rl -- "$@" }
shift
words=("$@")
CURRENT=$#
_isoferry
exit 0
"""


@unittest.skipUnless(shutil.which("zsh", path=PATH), "zsh is not installed")
class ZshCompletionTest(unittest.TestCase):
    """The installed zsh completion, loaded by compinit from its fpath entry."""

    def complete(self, words, env=None):
        directory = prefix("share", "zsh", "site-functions")
        done = tool(["zsh", "-f", "-c", ZSH_DRIVER, "driver", directory, *words], env=env)
        self.assertEqual(done.stderr, "")
        return done.stdout.splitlines()

    def test_each_position_offers_what_the_program_accepts_there(self):
        for before, typed, candidates in (POSITIONS + FOLLOW_POSITIONS + STATUS_POSITIONS +
                                         CHECK_POSITIONS):
            # zsh narrows by the typed prefix itself; a list typed up to a
            # comma is the function's to continue.
            if typed and not typed.endswith(","):
                continue
            with self.subTest(words=before + [typed]):
                self.assertEqual(self.complete([BINARY, *before, typed]),
                                 expected(candidates, typed))

    def test_distributions_come_from_the_program_at_completion_time(self):
        bin_dir = os.path.join(_home, "fake-bin-zsh")
        fake_program(bin_dir, ["gamma", "delta"])
        env = {"PATH": bin_dir + ":" + PATH}
        self.assertEqual(self.complete(["isoferry", "remove", "-distro", ""], env),
                         ["gamma", "delta"])
        self.assertEqual(self.complete(["isoferry", "follow", "-distro", ""], env),
                         ["gamma", "delta", "all"])
        self.assertEqual(self.complete(["isoferry", "status", "-json", "-distro", ""], env),
                         ["gamma", "delta"])


class ManualPageOptionTest(unittest.TestCase):
    """ISOFERRY_MANPAGE: a configure that is to build the manual page warns
    when scdoc is missing; one that turns the page off (scripts/run.sh's)
    says nothing of it. scdoc is hidden by a PATH of this machine's programs
    less scdoc, with the system's own program folders ignored."""

    def configure(self, *options):
        work = tempfile.mkdtemp(prefix="isoferry-manpage-option-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        for name in os.listdir("/usr/bin"):
            if name != "scdoc":
                os.symlink(os.path.join("/usr/bin", name), os.path.join(bin_dir, name))
        build = os.path.join(work, "build")
        done = tool(["cmake", "-S", SOURCE_DIR, "-B", build, "-DBUILD_TESTING=OFF",
                     "-DCMAKE_SYSTEM_IGNORE_PATH=/usr/bin;/bin;/usr/local/bin", *options],
                    env={"PATH": bin_dir})
        targets = tool(["cmake", "--build", build, "--target", "help"]).stdout
        return done.stderr, "isoferry_manpage" in targets

    def test_only_a_build_of_the_page_warns_about_scdoc(self):
        stderr, page = self.configure()
        self.assertIn("scdoc not found: the manual page is not built", stderr)
        self.assertFalse(page)
        self.assertEqual(self.configure("-DISOFERRY_MANPAGE=OFF"), ("", False))


class WarningsAsErrorsOptionTest(unittest.TestCase):
    """ISOFERRY_WERROR: on (scripts/test.sh's builds), every file of the
    program and of its tests is compiled with warnings as errors; off, as a
    user's build is by default, none is."""

    def compile_lines(self, *options):
        """{source file under the tree: its compiler arguments}."""
        build = tempfile.mkdtemp(prefix="isoferry-werror-option-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        tool(["cmake", "-S", SOURCE_DIR, "-B", build, "-DBUILD_TESTING=ON",
              "-DISOFERRY_MANPAGE=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *options])
        with open(os.path.join(build, "compile_commands.json")) as f:
            return {os.path.relpath(entry["file"], SOURCE_DIR): shlex.split(entry["command"])
                    for entry in json.load(f)}

    def test_warnings_are_errors_only_when_asked(self):
        for options, errors in (((), False), (("-DISOFERRY_WERROR=ON",), True)):
            with self.subTest(options=options):
                lines = self.compile_lines(*options)
                self.assertIn("src/main.cpp", lines)
                self.assertTrue(any(f.startswith("tests/") for f in lines), sorted(lines))
                self.assertEqual([f for f, args in lines.items() if ("-Werror" in args) != errors],
                                 [])


def preinstall_log(out):
    """The end of the build cpack runs first ("preinstall": the build brought
    up to date), where a failure of it is told."""
    path = os.path.join(out, "_CPack_Packages", "Linux", "DEB", "PreinstallOutput.log")
    if not os.path.isfile(path):
        return ""
    return "preinstall build:\n" + "".join(read(path).splitlines(True)[-20:])


class DebianPackageTest(unittest.TestCase):
    """`cpack -G DEB` from the build directory, unpacked with dpkg-deb -x."""

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="isoferry-deb-")
        cls.addClassCleanup(shutil.rmtree, cls.out, ignore_errors=True)
        config = os.path.join(BUILD_DIR, "CPackConfig.cmake")
        done = tool(["cpack", "-G", "DEB", "--config", config, "-B", cls.out], check=False)
        if done.returncode != 0:
            raise AssertionError("cpack exited %d:\n%s%s%s" % (
                done.returncode, done.stdout, done.stderr, preinstall_log(cls.out)))
        debs = [n for n in os.listdir(cls.out) if n.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.out, debs[0])
        cls.root = os.path.join(cls.out, "root")
        tool(["dpkg-deb", "-x", cls.deb, cls.root])

    def field(self, name):
        return tool(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_names_version_and_architecture(self):
        arch = tool(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual([self.field(n) for n in ("Package", "Version", "Architecture")],
                         ["isoferry", project_version(), arch])
        self.assertEqual(os.path.basename(self.deb),
                         "isoferry_%s_%s.deb" % (project_version(), arch))

    def test_depends_on_libcurl_and_gumbo(self):
        info = tool(["dpkg-deb", "-I", self.deb]).stdout
        depends = re.search(r"^ Depends: (.+)$", info, re.M)
        self.assertIsNotNone(depends, info)
        packages = [d.split()[0] for d in depends.group(1).split(", ")]
        self.assertTrue(any(re.fullmatch(r"libcurl4\S*", p) for p in packages), packages)
        self.assertTrue(any(re.fullmatch(r"libgumbo\d\S*", p) for p in packages), packages)

    def test_suggests_the_daemon_and_depends_on_the_trusted_roots(self):
        # The daemon may be another machine's; every https fetch needs the roots.
        self.assertEqual(self.field("Suggests"), "transmission-daemon")
        self.assertEqual(self.field("Recommends"), "")
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        self.assertIn("ca-certificates", depends)

    def test_holds_the_binary_page_completions_copyright_and_changelog(self):
        listed = tool(["dpkg-deb", "-c", self.deb]).stdout
        for path in ("usr/bin/isoferry", "usr/share/man/man1/isoferry.1.gz",
                     "usr/share/doc/isoferry/copyright", "usr/share/doc/isoferry/changelog.gz",
                     "usr/share/bash-completion/completions/isoferry",
                     "usr/share/zsh/vendor-completions/_isoferry",
                     *("usr/share/doc/isoferry/examples/systemd/" + u for u in UNITS)):
            with self.subTest(path=path):
                self.assertRegex(listed, r"(?m)^-rw\S+ root/root .* \./%s$" % re.escape(path))
                self.assertTrue(os.path.isfile(os.path.join(self.root, path)))

    def test_manual_page_is_the_built_one_gzipped(self):
        page = os.path.join(self.root, "usr", "share", "man", "man1", "isoferry.1.gz")
        self.assertEqual(gunzipped(page), read(os.path.join(BUILD_DIR, "isoferry.1"), "rb"))

    def test_copyright_file_holds_the_licence_in_debian_format(self):
        fields = self.copyright_fields()
        self.assertEqual(fields["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual((fields["Upstream-Name"], fields["Files"]), ("isoferry", "*"))
        licence = read(os.path.join(SOURCE_DIR, "LICENSE"))
        self.assertIn("Copyright (c) %s\n" % fields["Copyright"], licence)
        self.assertEqual(fields["Copyright"], "2026 the isoferry authors")
        name, text = fields["License"].split("\n", 1)
        self.assertEqual(name, "Expat")
        self.assertTrue(licence.startswith("MIT License\n"), licence[:40])
        self.assertTrue(text.startswith("Permission is hereby granted"), text[:40])
        self.assertTrue(licence.rstrip("\n").endswith("\n" + text), text)

    def copyright_fields(self):
        """{field: value} of the copyright file's paragraphs, a value's
        continuation lines unindented and " ." read as an empty line."""
        fields, name = {}, None
        for line in read(os.path.join(self.root, "usr/share/doc/isoferry/copyright")).splitlines():
            if line.startswith(" "):
                fields[name] += "\n" + ("" if line == " ." else line[1:])
            elif line:
                name, value = line.split(": ", 1)
                self.assertNotIn(name, fields)
                fields[name] = value
        return fields

    def test_changelog_is_changelog_md_for_this_version_first(self):
        text = gunzipped(os.path.join(self.root, "usr/share/doc/isoferry/changelog.gz")).decode()
        self.assertEqual(text.splitlines()[0],
                         "isoferry (%s) unstable; urgency=medium" % project_version())
        markdown = read(os.path.join(SOURCE_DIR, "CHANGELOG.md"))
        self.assertEqual(text, debian_changelog(markdown, package_contact()))

    @unittest.skipUnless(shutil.which("lintian", path=PATH), "lintian is not installed")
    def test_lintian_finds_no_error(self):
        done = tool(["lintian", "--fail-on", "error", self.deb], check=False)
        self.assertEqual((done.returncode, re.findall(r"(?m)^E: .*", done.stdout)), (0, []),
                         done.stdout)

    def test_unpacked_binary_lists_the_distributions(self):
        done = subprocess.run([os.path.join(self.root, "usr", "bin", "isoferry"), "list"],
                              env={"PATH": PATH}, capture_output=True, timeout=TOOL_TIMEOUT)
        self.assertEqual((done.returncode, done.stdout, done.stderr), run(["list"]))

    @unittest.skipUnless(shutil.which("zsh", path=PATH), "zsh is not installed")
    def test_zsh_reads_the_packaged_completion_directory(self):
        fpath = tool(["zsh", "-f", "-c", "print -rl -- $fpath"]).stdout.splitlines()
        self.assertIn("/usr/share/zsh/vendor-completions", fpath)


# CHANGELOG.md texts and what the changelog script makes of them: a
# changelog as debian_changelog() writes it, or the start of its error.
CHANGELOG_CASES = [
    # Two entries, the first on a leap day; the title and introduction stay out.
    ("# Changelog\n\nIntro.\n\n## 1.2 (2024-02-29)\n\n- one\n  more\n- two\n\n"
     "## 1.1 (2000-03-01)\n\n- first\n", None),
    # A ";" and a lone bracket, which a CMake list would split or join on.
    ("## 0.3 (2027-01-04)\n\n- a; b [c\n  d] e\n", None),
    ("## 0.3 (2027-01-04)\n\nprose\n", "neither a version, an item nor its continuation: prose"),
    ("# Changelog\n\n- an item before any version\n", "no \"## VERSION (YYYY-MM-DD)\" entry"),
]


class ChangelogScriptTest(unittest.TestCase):
    """contrib/debian/changelog.cmake, run as the build runs it."""

    def test_writes_each_entry_or_names_the_line_it_cannot_read(self):
        work = tempfile.mkdtemp(prefix="isoferry-changelog-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        source, written = os.path.join(work, "CHANGELOG.md"), os.path.join(work, "changelog")
        maintainer = "someone <someone@isoferry.invalid>"
        for markdown, error in CHANGELOG_CASES:
            with self.subTest(markdown=markdown):
                with open(source, "w") as f:
                    f.write(markdown)
                done = tool(["cmake", "-DIN=" + source, "-DOUT=" + written,
                             "-DPACKAGE=isoferry", "-DMAINTAINER=" + maintainer, "-P",
                             os.path.join(SOURCE_DIR, "contrib", "debian", "changelog.cmake")],
                            check=False)
                if error:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(error, " ".join(done.stderr.split()))
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    self.assertEqual(read(written), debian_changelog(markdown, maintainer))


UNITS_DIR = os.path.join(SOURCE_DIR, "contrib", "systemd")


def unit_command(line, home, instance):
    """The argument vector systemd runs for an Exec line of a unit: the
    specifiers %h, %i and %% replaced, the words split as a shell would (with
    the quoting a unit file allows), and $$ made a $. A lone $ would be
    systemd's own variable, unknown here, so none may be left."""
    specifiers = {"h": home, "i": instance, "%": "%"}
    expanded = re.sub(r"%(.)", lambda m: specifiers[m.group(1)], line)
    words = []
    for word in shlex.split(expanded):
        escaped = word.replace("$$", "\0")
        assert "$" not in escaped, "systemd would expand a variable in %r" % word
        words.append(escaped.replace("\0", "$"))
    return words


@unittest.skipUnless(shutil.which("systemd-analyze", path=PATH),
                     "systemd-analyze is not installed")
class SystemdUnitsTest(unittest.TestCase):
    """The example user services and timers, checked by systemd's own parser."""

    def verify(self, *units):
        runtime = os.path.join(_home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # The page named in Documentation= must be found: the installed one.
        env = {"XDG_RUNTIME_DIR": runtime, "MANPATH": prefix("share", "man")}
        return tool(["systemd-analyze", "verify", "--user", *units], env=env, check=False)

    def test_service_and_timer_verify_cleanly(self):
        # A follow instance may name several distributions, escaped as
        # `systemd-escape rocky,fedora` writes them.
        for pair, instance in [(UNIT_PAIRS[0], "rocky"), (UNIT_PAIRS[0], r"rocky\x2cfedora"),
                               (UNIT_PAIRS[1], "fedora")]:
            units = [os.path.join(UNITS_DIR, unit.replace("@", "@" + instance)) for unit in pair]
            with self.subTest(units=units):
                done = self.verify(*units)
                self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_follow_run_ends_before_the_next_day_starts_another(self):
        # The timer starts the service at most a day plus its random delay
        # apart, and at least a day minus it; a run still going then keeps
        # that day's start from happening.
        service = read(os.path.join(UNITS_DIR, UNIT_PAIRS[0][0]))
        timer = read(os.path.join(UNITS_DIR, UNIT_PAIRS[0][1]))
        self.assertIn("OnCalendar=daily", timer)
        limit = self.microseconds("1d") - self.setting(timer, "RandomizedDelaySec")
        self.assertLess(self.setting(service, "TimeoutStartSec"), limit)

    def setting(self, text, name):
        """The time span of a unit's `name=` line, in microseconds."""
        found = re.findall(r"^%s=(.*)$" % name, text, re.M)
        self.assertEqual(len(found), 1, "%s= lines: %r" % (name, found))
        return self.microseconds(found[0])

    def microseconds(self, span):
        shown = tool(["systemd-analyze", "timespan", span]).stdout
        return int(re.search(r"^\s*\u03bcs: (\d+)$", shown, re.M).group(1))

    def test_release_unit_refuses_to_start_without_its_release(self):
        # An empty ISOFERRY_RELEASE would reach add as `-relver ""`.
        service = read(os.path.join(UNITS_DIR, "isoferry@.service"))
        self.assertIn("ExecStart=/usr/bin/env isoferry add -distro %i -relver ${ISOFERRY_RELEASE}",
                      service)
        checks = re.findall(r"^ExecStartPre=(.*)$", service, re.M)
        self.assertEqual(len(checks), 1, checks)
        command = unit_command(checks[0], home=_home, instance="fedora")
        refused = ("ISOFERRY_RELEASE is not set in %s/.config/isoferry/fedora.env: name the "
                   "release of fedora to seed there\n" % _home)
        for environ, expected in [({}, (1, "", refused)),
                                  ({"ISOFERRY_RELEASE": ""}, (1, "", refused)),
                                  ({"ISOFERRY_RELEASE": "40"}, (0, "", ""))]:
            with self.subTest(environ=environ):
                done = tool(command, env=environ, check=False)
                self.assertEqual((done.returncode, done.stdout, done.stderr), expected)

    def test_verify_catches_a_broken_timer(self):
        # Shows the check above can fail here: a calendar systemd cannot read.
        broken = os.path.join(_home, "broken")
        os.makedirs(broken, exist_ok=True)
        shutil.copy(os.path.join(UNITS_DIR, "isoferry@.service"), broken)
        text = read(os.path.join(UNITS_DIR, "isoferry@.timer"))
        self.assertIn("OnCalendar=daily", text)
        with open(os.path.join(broken, "isoferry@.timer"), "w") as f:
            f.write(text.replace("OnCalendar=daily", "OnCalendar=dayly"))
        done = self.verify(os.path.join(broken, "isoferry@fedora.service"),
                           os.path.join(broken, "isoferry@fedora.timer"))
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("dayly", done.stderr)


if __name__ == "__main__":
    unittest.main()
