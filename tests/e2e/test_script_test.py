"""The closing summary of scripts/test.sh (scripts/test-summary.py), read
from what real runs leave: the JUnit files of ctest runs of a small project
of the module's own, whose tests are named as the suite's are (a unit test,
a support module, e2e modules against each daemon generation) and pass,
fail, skip themselves, time out or cannot be started; clang-format's
findings on two small files with the repository's .clang-format, one laid
out as it wants and one not; and fuzz.sh's lines.
And the labels of the suite's own tests (in ISOFERRY_BUILD_DIR, else the
binary's directory), which agree with the names the summary goes by.
Nothing here builds isoferry or opens a connection.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

from e2e.harness import BINARY, PATH, TESTS_DIR

BUILD_DIR = os.environ.get("ISOFERRY_BUILD_DIR") or os.path.dirname(os.path.abspath(BINARY))
SUMMARY = os.path.join(os.path.dirname(TESTS_DIR), "scripts", "test-summary.py")
TOOL_TIMEOUT = 120.0
CLOSING_LINE = re.compile(r"^\d+ passed, \d+ failed(, \d+ skipped)?$")

# Each Python module of the fixture runs as the suite's do: through
# tests/support/run_cases.py, with ctest told that its status 77 is a skip.
PROJECT = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(summary_fixture NONE)
    include(CTest)
    file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
         "set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION head)\\n")
    function(cases name module)
      add_test(NAME ${name} COMMAND %(python)s -m support.run_cases ${module}
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77
                           ENVIRONMENT "PYTHONPATH=%(tests)s")
    endfunction()
    if(BUILD_TESTING)
      add_test(NAME Quoting.Passes COMMAND true)
      add_test(NAME Quoting.Fails COMMAND false)
      cases(support.test_servers some_skip)
      add_test(NAME e2e.test_cli COMMAND true)
      add_test(NAME e2e.test_remove COMMAND false)
      add_test(NAME e2e.test_remove.tx4 COMMAND true)
      cases(e2e.test_status passing)
      cases(e2e.test_status.tx4 tx4_skipped)
      cases(e2e.test_faults.tx4 says_skipped_and_breaks)
      add_test(NAME e2e.test_follow.tx4 COMMAND sleep 30)
      set_tests_properties(e2e.test_follow.tx4 PROPERTIES TIMEOUT 1)
      add_test(NAME e2e.test_remove.tx41 COMMAND true)
      cases(e2e.test_status.tx41 tx41_skipped)
      cases(e2e.test_follow.tx41 says_skipped_and_fails)
      add_test(NAME e2e.test_gone COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-program)
    endif()
""")

# The fixture's modules of Python cases. Some print the text a skipped
# daemon generation prints, and then fail all the same.
MODULES = {
    "some_skip": """
        import unittest
        class Store(unittest.TestCase):
            def test_reads(self):
                pass
            def test_writes_the_system_store(self):
                self.skipTest("writes the system's trust store: needs root")
    """,
    "passing": """
        import unittest
        class Status(unittest.TestCase):
            def test_table(self):
                print("x" * 4000)  # longer than ctest keeps of a passed test
            def test_json(self):
                pass
            def test_report(self):
                pass
    """,
    "tx4_skipped": """
        import unittest
        class Status(unittest.TestCase):
            def setUp(self):
                self.skipTest("the Transmission 4 daemon was skipped: ISOFERRY_SKIP_TX4=1")
            def test_table(self):
                pass
            def test_json(self):
                pass
    """,
    "tx41_skipped": """
        import unittest
        class Status(unittest.TestCase):
            @classmethod
            def setUpClass(cls):
                raise unittest.SkipTest(
                    "the Transmission 4.1.5 daemon was skipped: ISOFERRY_SKIP_TX41=1")
            def test_table(self):
                pass
    """,
    "says_skipped_and_breaks": """
        print("the Transmission 4 daemon was skipped: ISOFERRY_SKIP_TX4=1")
        import no_such_module
    """,
    "says_skipped_and_fails": """
        import unittest
        class Follow(unittest.TestCase):
            def test_skips(self):
                self.skipTest("the Transmission 4.1.5 daemon was skipped: ISOFERRY_SKIP_TX41=1")
            def test_retires(self):
                print("the Transmission 4.1.5 daemon was skipped")
                self.assertEqual(1, 2)
    """,
}

# The formatting check's files: (path, contents, whether clang-format keeps it).
FORMAT_FILES = [("src/kept.cpp", "int Kept() { return 1; }\n", True),
                ("tests/changed.h", "int  Changed( ) {\nreturn 2; }\n", False)]

FUZZ_LOG = textwrap.dedent("""\
    fuzz index_page: 81234 runs in 30 s, nothing found
    fuzz json_answer: FAILED, see build-fuzz/json_answer.log
    ==1234==ERROR: AddressSanitizer: heap-buffer-overflow
    fuzz magnet_list: 90210 runs in 30 s, nothing found
""")


def tool(args, **kwargs):
    return subprocess.run(args, env={"PATH": PATH, "HOME": _tmp}, capture_output=True,
                          text=True, timeout=TOOL_TIMEOUT, **kwargs)


_tmp = None
_junit = {}  # what each ctest run wrote, and ctest's exit status
_format_status = {}  # clang-format's exit status of each formatting check


def ctest_run(name, build, *args):
    path = os.path.join(_tmp, name + ".xml")
    done = tool(["ctest", "--test-dir", build, "--no-tests=error", "--output-junit", path,
                 *args])
    _junit[name] = (path, done.returncode)


def setUpModule():
    global _tmp
    _tmp = tempfile.mkdtemp(prefix="isoferry-summary-")
    source = os.path.join(_tmp, "project")
    os.makedirs(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT % {"python": sys.executable, "tests": TESTS_DIR})
    for module, text in MODULES.items():
        with open(os.path.join(source, module + ".py"), "w") as f:
            f.write(textwrap.dedent(text))
    for build, testing in (("build", "ON"), ("build-off", "OFF")):
        done = tool(["cmake", "-S", source, "-B", os.path.join(_tmp, build),
                     "-DBUILD_TESTING=" + testing])
        assert done.returncode == 0, done.stdout + done.stderr
    build = os.path.join(_tmp, "build")
    ctest_run("all", build, "-j4")
    ctest_run("passing", build, "-R", r"Passes|servers|test_cli|remove\.tx4|status")
    ctest_run("none", os.path.join(_tmp, "build-off"))
    format_files()
    with open(os.path.join(_tmp, "fuzz.log"), "w") as f:
        f.write(FUZZ_LOG)
    with open(os.path.join(_tmp, "fuzz-passing.log"), "w") as f:
        f.write("".join(line + "\n" for line in FUZZ_LOG.splitlines() if "nothing" in line))
    with open(os.path.join(_tmp, "fuzz-quiet.log"), "w") as f:
        f.write("cmake: the build of the fuzz targets failed\n")


def format_files():
    """FORMAT_FILES checked by clang-format as scripts/test.sh checks the
    tree's: the list of all, and of the kept one alone, and the output and
    exit status of each check; and of a check where xargs finds no
    clang-format."""
    tree = os.path.join(_tmp, "formatted")
    for path, text, _ in FORMAT_FILES:
        os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
        with open(os.path.join(tree, path), "w") as f:
            f.write(text)
    style = "--style=file:" + os.path.join(os.path.dirname(TESTS_DIR), ".clang-format")
    for name, paths in (("format-all", [p for p, _, _ in FORMAT_FILES]),
                        ("format-kept", [p for p, _, kept in FORMAT_FILES if kept])):
        with open(os.path.join(_tmp, name + ".files"), "w") as f:
            f.write("".join(path + "\n" for path in paths))
        done = tool(["clang-format", "--dry-run", "--Werror", style, *paths], cwd=tree)
        with open(os.path.join(_tmp, name + ".log"), "w") as f:
            f.write(done.stdout + done.stderr)
        _format_status[name] = done.returncode
    bin_dir = os.path.join(_tmp, "bin-without-clang-format")
    os.makedirs(bin_dir)
    os.symlink(shutil.which("xargs", path=PATH), os.path.join(bin_dir, "xargs"))
    with open(os.path.join(_tmp, "format-all.files")) as files:
        done = subprocess.run(["xargs", "-r", "-d", "\n", "clang-format", "--dry-run"],
                              stdin=files, cwd=tree, env={"PATH": bin_dir}, capture_output=True,
                              text=True, timeout=TOOL_TIMEOUT)
    with open(os.path.join(_tmp, "format-missing.log"), "w") as f:
        f.write(done.stdout + done.stderr)
    _format_status["format-missing"] = done.returncode


def tearDownModule():
    shutil.rmtree(_tmp, ignore_errors=True)


def ctest(part, name):
    path, status = _junit[name]
    return "ctest\t%s\t%s\t%d" % (part, path, status)


def format_check(name, files=None, status=None):
    """The formatting part's record of check `name` (see format_files); its
    list of files or exit status may be another's."""
    return "format\tformatting\t%s\t%s\t%d" % (
        os.path.join(_tmp, (files or name) + ".files"), os.path.join(_tmp, name + ".log"),
        _format_status[name] if status is None else status)


def fuzz(name, status):
    return "fuzz\tfuzzing\t%s\t%d" % (os.path.join(_tmp, name), status)


class SummaryTest(unittest.TestCase):
    maxDiff = None

    def summary(self, *records):
        path = os.path.join(_tmp, "record")
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in records))
        done = subprocess.run([sys.executable, SUMMARY, path], capture_output=True, text=True,
                              timeout=TOOL_TIMEOUT)
        self.assertEqual(done.stderr, "")
        self.assertRegex(done.stdout.splitlines()[-1], CLOSING_LINE)
        return done.returncode, done.stdout.splitlines()

    def test_ctest_runs_are_told_per_build_and_daemon_generation(self):
        self.assertEqual(_junit["all"][1], 8)  # ctest itself saw failures
        self.assertEqual(self.summary(ctest("normal build", "all"),
                                      ctest("sanitized build", "passing"),
                                      fuzz("fuzz.log", 1)), (1, [
            "normal build, unit and support tests: 2 passed, 1 failed, 1 skipped",
            "  failed: Quoting.Fails",
            "normal build, e2e against transmission-daemon 3.00: 4 passed, 2 failed",
            "  failed: e2e.test_remove",
            "  failed: e2e.test_gone",
            "normal build, e2e against transmission-daemon 4.x: 1 passed, 2 failed, 2 skipped",
            "  failed: e2e.test_faults.tx4",
            "  failed: e2e.test_follow.tx4",
            "normal build, e2e against transmission-daemon 4.1.5: 1 passed, 1 failed, 2 skipped",
            "  failed: e2e.test_follow.tx41",
            "sanitized build, unit and support tests: 2 passed, 0 failed, 1 skipped",
            "sanitized build, e2e against transmission-daemon 3.00: 4 passed, 0 failed",
            "sanitized build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, 2 skipped",
            "sanitized build, e2e against transmission-daemon 4.1.5: 1 passed, 0 failed, "
            "1 skipped",
            "fuzzing: 2 passed, 1 failed",
            "  failed: json_answer",
            "18 passed, 7 failed, 9 skipped"]))

    def test_each_file_clang_format_would_change_fails(self):
        self.assertNotEqual(_format_status["format-all"], 0)
        self.assertEqual(self.summary(format_check("format-all"), ctest("normal build", "passing")),
                         (1, ["formatting: 1 passed, 1 failed",
                              "  failed: tests/changed.h",
                              "normal build, unit and support tests: 2 passed, 0 failed, "
                              "1 skipped",
                              "normal build, e2e against transmission-daemon 3.00: 4 passed, "
                              "0 failed",
                              "normal build, e2e against transmission-daemon 4.x: 1 passed, "
                              "0 failed, 2 skipped",
                              "normal build, e2e against transmission-daemon 4.1.5: 1 passed, "
                              "0 failed, 1 skipped",
                              "9 passed, 1 failed, 4 skipped"]))

    def test_a_formatting_check_that_could_not_judge_fails(self):
        self.assertEqual(_format_status["format-missing"], 127)  # xargs: no clang-format
        missing = os.path.join(_tmp, "never-written.log")
        self.assertEqual(self.summary(
            format_check("format-missing", files="format-all"),
            format_check("format-kept", files="none"),
            "format\tformatting\t%s\t%s\t0" % (os.path.join(_tmp, "format-kept.files"), missing),
            "format\tformatting\t%s\t%s\t0" % (os.devnull,
                                                 os.path.join(_tmp, "format-kept.log"))),
            (1, ["formatting: 2 passed, 0 failed",
                 "formatting: clang-format exited 127 with no file named",
                 "formatting: no formatting results (clang-format exited 0; [Errno 2] No such "
                 "file or directory: '%s')" % os.path.join(_tmp, "none.files"),
                 "formatting: no formatting results (clang-format exited 0; [Errno 2] No such "
                 "file or directory: '%s')" % missing,
                 "formatting: checked no file (clang-format exited 0)",
                 "2 passed, 4 failed"]))

    def test_a_run_with_nothing_failed_exits_0(self):
        self.assertEqual(_format_status["format-kept"], 0)
        self.assertEqual(self.summary(format_check("format-kept"),
                                      ctest("normal build", "passing"),
                                      fuzz("fuzz-passing.log", 0)), (0, [
            "formatting: 1 passed, 0 failed",
            "normal build, unit and support tests: 2 passed, 0 failed, 1 skipped",
            "normal build, e2e against transmission-daemon 3.00: 4 passed, 0 failed",
            "normal build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, 2 skipped",
            "normal build, e2e against transmission-daemon 4.1.5: 1 passed, 0 failed, 1 skipped",
            "fuzzing: 2 passed, 0 failed",
            "11 passed, 0 failed, 4 skipped"]))
        self.assertEqual(self.summary(fuzz("fuzz-passing.log", 0)),
                         (0, ["fuzzing: 2 passed, 0 failed", "2 passed, 0 failed"]))

    def test_a_part_that_ran_nothing_fails_the_run(self):
        missing = os.path.join(_tmp, "never-written.xml")
        self.assertEqual(_junit["none"][1], 8)  # ctest's own "No tests were found!!!"
        self.assertEqual(self.summary(
            ctest("normal build", "none"),
            "broken\tsanitized build\tits build failed (see above)",
            "ctest\tnormal build\t%s\t8" % missing,
            fuzz("fuzz-quiet.log", 2),
            ctest("sanitized build", "passing").replace("\t0", "\t8")), (1, [
                "normal build: ran no test (ctest exited 8)",
                "sanitized build: its build failed (see above)",
                "normal build: no test results (ctest exited 8; [Errno 2] No such file or "
                "directory: '%s')" % missing,
                "fuzzing: no fuzz target ran (scripts/fuzz.sh exited 2)",
                "sanitized build, unit and support tests: 2 passed, 0 failed, 1 skipped",
                "sanitized build, e2e against transmission-daemon 3.00: 4 passed, 0 failed",
                "sanitized build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, "
                "2 skipped",
                "sanitized build, e2e against transmission-daemon 4.1.5: 1 passed, 0 failed, "
                "1 skipped",
                "sanitized build: ctest exited 8 with no failed test",
                "8 passed, 5 failed, 4 skipped"]))

    def test_a_record_it_cannot_read_fails_the_run(self):
        self.assertEqual(self.summary("ctest\tnormal build"), (1, [
            "unreadable summary record: 'ctest\\tnormal build'", "0 passed, 1 failed"]))
        self.assertEqual(self.summary(), (1, ["no part ran", "0 passed, 1 failed"]))


def gtest_names(binary):
    """The full names of the cases of a GoogleTest binary, as it lists them."""
    done = tool([binary, "--gtest_list_tests"])
    assert done.returncode == 0, done.stdout + done.stderr
    names, suite = [], None
    for line in done.stdout.splitlines():
        name = line.split("#", 1)[0].strip()
        if line.startswith("  "):
            names.append(suite + name)
        elif name:
            suite = name
    return names


class SuiteRegistrationTest(unittest.TestCase):
    """The suite's tests as ctest holds them: `ctest -L CLASS` runs one class
    alone, and every unit case is a test of its own."""

    @classmethod
    def setUpClass(cls):
        done = tool(["ctest", "--test-dir", BUILD_DIR, "--show-only=json-v1"])
        assert done.returncode == 0, done.stderr
        cls.tests = json.loads(done.stdout)["tests"]

    def test_every_unit_case_is_one_test_named_as_googletest_names_it(self):
        units = [test for test in self.tests if not test["name"].startswith(("e2e.", "support."))]
        binaries = sorted({test["command"][0] for test in units})
        self.assertEqual(len(binaries), 1, binaries)
        self.assertEqual(sorted(test["name"] for test in units), sorted(gtest_names(binaries[0])))
        self.assertEqual([t["name"] for t in units
                          if "--gtest_filter=" + t["name"] not in t["command"]], [])

    def test_python_modules_skip_only_when_every_case_skipped(self):
        # A module's status decides a skip (tests/support/run_cases.py
        # exits 77 only then), never a text in its output, and ctest keeps
        # the end of its output, where the counts of its cases are.
        modules = [test for test in self.tests
                   if test["name"].startswith(("e2e.", "support.")) and "-m" in test["command"]]
        self.assertTrue(modules)
        wrong = {}
        for test in modules:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            command = test["command"]
            runs = command[command.index("-m") + 1:command.index("-m") + 2]
            if (runs != ["support.run_cases"] or properties.get("SKIP_RETURN_CODE") != 77
                    or "SKIP_REGULAR_EXPRESSION" in properties):
                wrong[test["name"]] = (command, properties.get("SKIP_RETURN_CODE"),
                                       properties.get("SKIP_REGULAR_EXPRESSION"))
        self.assertEqual(wrong, {})
        with open(os.path.join(BUILD_DIR, "CTestCustom.cmake")) as f:
            self.assertIn("set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION head)", f.read())

    def test_every_test_has_the_one_label_its_name_tells(self):
        # e2e.NAME, e2e.NAME.tx4 and e2e.NAME.tx41 are e2e, support.NAME support,
        # the rest unit.
        labelled = {}
        for test in self.tests:
            labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
            labelled[test["name"]] = labels[0] if labels else []
        named = {name: [name.split(".")[0] if name.startswith(("e2e.", "support.")) else "unit"]
                 for name in labelled}
        self.assertEqual({n: l for n, l in labelled.items() if l != named[n]}, {})
        self.assertEqual(sorted({label for (label,) in labelled.values()}),
                         ["e2e", "support", "unit"])


if __name__ == "__main__":
    unittest.main()
