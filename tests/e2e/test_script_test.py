"""The closing summary of scripts/test.sh (scripts/test-summary.py), read
from what real runs leave: the JUnit files of ctest runs of a small project
of the module's own, whose tests are named as the suite's are (a unit test,
a support module, e2e modules against each daemon generation) and pass,
fail, skip themselves, time out or cannot be started; and fuzz.sh's lines.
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

PROJECT = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(summary_fixture NONE)
    include(CTest)
    if(BUILD_TESTING)
      add_test(NAME Quoting.Passes COMMAND true)
      add_test(NAME Quoting.Fails COMMAND false)
      add_test(NAME support.test_servers COMMAND true)
      add_test(NAME e2e.test_cli COMMAND true)
      add_test(NAME e2e.test_remove COMMAND false)
      add_test(NAME e2e.test_remove.tx4 COMMAND true)
      add_test(NAME e2e.test_status COMMAND true)
      add_test(NAME e2e.test_status.tx4 COMMAND sh -c "echo the Transmission 4 daemon was skipped")
      set_tests_properties(e2e.test_status.tx4 PROPERTIES
                           SKIP_REGULAR_EXPRESSION "the Transmission 4 daemon was skipped")
      add_test(NAME e2e.test_follow.tx4 COMMAND sleep 30)
      set_tests_properties(e2e.test_follow.tx4 PROPERTIES TIMEOUT 1)
      add_test(NAME e2e.test_gone COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-program)
    endif()
""")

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
        f.write(PROJECT)
    for build, testing in (("build", "ON"), ("build-off", "OFF")):
        done = tool(["cmake", "-S", source, "-B", os.path.join(_tmp, build),
                     "-DBUILD_TESTING=" + testing])
        assert done.returncode == 0, done.stdout + done.stderr
    build = os.path.join(_tmp, "build")
    ctest_run("all", build, "-j4")
    ctest_run("passing", build, "-R", r"Passes|servers|test_cli|remove\.tx4|status")
    ctest_run("none", os.path.join(_tmp, "build-off"))
    with open(os.path.join(_tmp, "fuzz.log"), "w") as f:
        f.write(FUZZ_LOG)
    with open(os.path.join(_tmp, "fuzz-passing.log"), "w") as f:
        f.write("".join(line + "\n" for line in FUZZ_LOG.splitlines() if "nothing" in line))
    with open(os.path.join(_tmp, "fuzz-quiet.log"), "w") as f:
        f.write("cmake: the build of the fuzz targets failed\n")


def tearDownModule():
    shutil.rmtree(_tmp, ignore_errors=True)


def ctest(part, name):
    path, status = _junit[name]
    return "ctest\t%s\t%s\t%d" % (part, path, status)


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
            "normal build, unit and support tests: 2 passed, 1 failed",
            "  failed: Quoting.Fails",
            "normal build, e2e against transmission-daemon 3.00: 2 passed, 2 failed",
            "  failed: e2e.test_remove",
            "  failed: e2e.test_gone",
            "normal build, e2e against transmission-daemon 4.x: 1 passed, 1 failed, 1 skipped",
            "  failed: e2e.test_follow.tx4",
            "sanitized build, unit and support tests: 2 passed, 0 failed",
            "sanitized build, e2e against transmission-daemon 3.00: 2 passed, 0 failed",
            "sanitized build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, 1 skipped",
            "fuzzing: 2 passed, 1 failed",
            "  failed: json_answer",
            "12 passed, 5 failed, 2 skipped"]))

    def test_a_run_with_nothing_failed_exits_0(self):
        self.assertEqual(self.summary(ctest("normal build", "passing"),
                                      fuzz("fuzz-passing.log", 0)), (0, [
            "normal build, unit and support tests: 2 passed, 0 failed",
            "normal build, e2e against transmission-daemon 3.00: 2 passed, 0 failed",
            "normal build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, 1 skipped",
            "fuzzing: 2 passed, 0 failed",
            "7 passed, 0 failed, 1 skipped"]))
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
                "sanitized build, unit and support tests: 2 passed, 0 failed",
                "sanitized build, e2e against transmission-daemon 3.00: 2 passed, 0 failed",
                "sanitized build, e2e against transmission-daemon 4.x: 1 passed, 0 failed, "
                "1 skipped",
                "sanitized build: ctest exited 8 with no failed test",
                "5 passed, 5 failed, 1 skipped"]))

    def test_a_record_it_cannot_read_fails_the_run(self):
        self.assertEqual(self.summary("ctest\tnormal build"), (1, [
            "unreadable summary record: 'ctest\\tnormal build'", "0 passed, 1 failed"]))
        self.assertEqual(self.summary(), (1, ["no part ran", "0 passed, 1 failed"]))


class SuiteLabelsTest(unittest.TestCase):
    """`ctest -L CLASS` runs one class of the suite alone."""

    def test_every_test_has_the_one_label_its_name_tells(self):
        # e2e.NAME and e2e.NAME.tx4 are e2e, support.NAME support, the rest unit.
        done = tool(["ctest", "--test-dir", BUILD_DIR, "--show-only=json-v1"])
        self.assertEqual(done.returncode, 0, done.stderr)
        labelled = {}
        for test in json.loads(done.stdout)["tests"]:
            labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
            labelled[test["name"]] = labels[0] if labels else []
        named = {name: [name.split(".")[0] if name.startswith(("e2e.", "support.")) else "unit"]
                 for name in labelled}
        self.assertEqual({n: l for n, l in labelled.items() if l != named[n]}, {})
        self.assertEqual(sorted({label for (label,) in labelled.values()}),
                         ["e2e", "support", "unit"])


if __name__ == "__main__":
    unittest.main()
