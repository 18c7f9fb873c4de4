#!/usr/bin/env python3
"""Prints the closing summary of scripts/test.sh: a line per part of the run
with its counts, then one line for the whole run, `N passed, M failed`
(`, K skipped` when some were skipped). Exits 1 when anything failed.

    scripts/test-summary.py RECORD

RECORD has a line per part, in the order they ran, its fields separated by
tabs:

    format  PART  FILES  LOG  STATUS  the formatting check: the files it checked
                                      (a line each), clang-format's output and
                                      exit status
    ctest   PART  JUNIT  STATUS       a ctest run: its --output-junit file and exit status
    fuzz    PART  LOG    STATUS       scripts/fuzz.sh: its output and exit status
    broken  PART  REASON              a part that could not run (its build failed)

A file of the formatting check passed unless clang-format named it.

A ctest part is split by test name: e2e.NAME ran against transmission-daemon
3.00, e2e.NAME.tx4 against 4.x, e2e.NAME.tx41 against 4.1.5, every other name
is a unit or support test. A module of Python cases counts each case (the
last line of its output, `cases: P passed, F failed, S skipped`); any other
test counts as one.
A part that could not run, ran no test, or whose runner failed without
naming a failed test counts as one failure: the closing line never reads
`0 failed` for a run that failed.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree
from collections import namedtuple

Counts = namedtuple("Counts", "passed failed skipped")

# The daemon generation of each e2e twin, by the end of its name; a name
# with none of them ran against 3.00.
TWINS = {".tx4": "4.x", ".tx41": "4.1.5"}


def daemon_of(name):
    """The daemon an e2e test ran against, or None for a unit or support test."""
    if not name.startswith("e2e."):
        return None
    return next((daemon for end, daemon in TWINS.items() if name.endswith(end)), "3.00")


# The groups of a ctest part, in the order they are printed.
GROUPS = [("unit and support tests", lambda name: daemon_of(name) is None)] + [
    ("e2e against transmission-daemon " + daemon, lambda name, d=daemon: daemon_of(name) == d)
    for daemon in ("3.00", *TWINS.values())]

# What clang-format --dry-run says of each place it would change.
FORMAT_VIOLATION = re.compile(r"^(.+?):\d+:\d+: (?:error|warning): code should be clang-formatted")
FUZZ_PASSED = re.compile(r"^fuzz (\S+): .*nothing found$")
FUZZ_FAILED = re.compile(r"^fuzz (\S+): FAILED")


def shown(counts):
    text = "%d passed, %d failed" % (counts.passed, counts.failed)
    if counts.skipped:
        text += ", %d skipped" % counts.skipped
    return text


def outcome(case):
    """passed, failed or skipped, as ctest counts a JUnit testcase: a test
    that was not run is skipped only when it asked to be (SKIP_RETURN_CODE,
    SKIP_REGULAR_EXPRESSION) or was disabled; one whose program is missing
    failed."""
    status = case.get("status")
    if status == "run":
        return "passed"
    if status == "disabled":
        return "skipped"
    if status == "notrun":
        skipped = case.find("skipped")
        message = skipped.get("message", "") if skipped is not None else ""
        return "skipped" if message.startswith("SKIP_") else "failed"
    return "failed"


# The last line of a module of Python cases (tests/support/run_cases.py).
CASES = re.compile(r"^cases: (\d+) passed, (\d+) failed, (\d+) skipped$")


def case_counts(case):
    """The outcome of a JUnit testcase and its counts: those of its cases
    where it ran a module of Python cases that counted them, else 1 of its
    outcome. A test ctest failed counts at least one failure, and one it
    skipped passed nothing."""
    result = outcome(case)
    out = case.find("system-out")
    lines = (out.text or "").splitlines() if out is not None else []
    counted = CASES.match(lines[-1]) if lines else None
    if not counted:
        return result, Counts(*(int(result == r) for r in Counts._fields))
    passed, failed, skipped = map(int, counted.groups())
    if result == "failed":
        failed = max(failed, 1)
    elif result == "skipped":
        passed, skipped = 0, passed + skipped
    counts = Counts(passed, failed, skipped)
    return ("failed" if counts.failed else result), counts


def add(*counts):
    return Counts(*(sum(c) for c in zip(Counts(0, 0, 0), *counts)))


def ctest_part(part, junit, status):
    """The lines of a ctest part and its counts."""
    try:
        cases = ElementTree.parse(junit).getroot().iter("testcase")
        results = [(case.get("name", ""), *case_counts(case)) for case in cases]
    except (OSError, ElementTree.ParseError) as e:
        return ["%s: no test results (ctest exited %s; %s)" % (part, status, e)], Counts(0, 1, 0)
    if not results:
        return ["%s: ran no test (ctest exited %s)" % (part, status)], Counts(0, 1, 0)
    lines = []
    for group, belongs in GROUPS:
        members = [result for result in results if belongs(result[0])]
        if not members:
            continue
        lines.append("%s, %s: %s" % (part, group, shown(add(*(c for _, _, c in members)))))
        lines.extend("  failed: " + name for name, result, _ in members if result == "failed")
    counts = add(*(c for _, _, c in results))
    if status != "0" and counts.failed == 0:
        lines.append("%s: ctest exited %s with no failed test" % (part, status))
        counts = counts._replace(failed=1)
    return lines, counts


def judged(part, passed, failed, status, unexplained):
    """The lines and counts of a part that judged its items one by one:
    `passed` of them passed, those of `failed` (names) failed. A tool that
    exited with a `status` other than 0 and named no failed item counts as
    one failure, told by `unexplained` (a format for the status)."""
    counts = Counts(passed, len(failed), 0)
    lines = ["%s: %s" % (part, shown(counts))]
    lines.extend("  failed: " + name for name in failed)
    if status != "0" and not failed:
        lines.append("%s: %s" % (part, unexplained % status))
        counts = counts._replace(failed=1)
    return lines, counts


def format_part(part, files, log, status):
    """The line of the formatting part: a file clang-format would change
    failed, every other file it checked passed."""
    try:
        with open(files) as f:
            checked = f.read().splitlines()
        with open(log, errors="replace") as f:
            named = {m.group(1) for m in map(FORMAT_VIOLATION.match, f.read().splitlines()) if m}
    except OSError as e:
        return ["%s: no formatting results (clang-format exited %s; %s)" % (part, status, e)], \
            Counts(0, 1, 0)
    if not checked:
        return ["%s: checked no file (clang-format exited %s)" % (part, status)], Counts(0, 1, 0)
    failed = [name for name in checked if name in named]
    return judged(part, len(checked) - len(failed), failed, status,
                  "clang-format exited %s with no file named")


def fuzz_part(part, log, status):
    """The line of the fuzzing part: a target that found nothing passed."""
    try:
        with open(log, errors="replace") as f:
            text = f.read().splitlines()
    except OSError as e:
        text, status = [], "%s; %s" % (status, e)
    passed = [m.group(1) for m in map(FUZZ_PASSED.match, text) if m]
    failed = [m.group(1) for m in map(FUZZ_FAILED.match, text) if m]
    if not passed and not failed:
        return ["%s: no fuzz target ran (scripts/fuzz.sh exited %s)" % (part, status)], \
            Counts(0, 1, 0)
    return judged(part, len(passed), failed, status,
                  "scripts/fuzz.sh exited %s with no failed target")


def summary(record_lines):
    lines, total = [], Counts(0, 0, 0)
    for record in (line.rstrip("\n") for line in record_lines):
        fields = record.split("\t")
        kind = fields[0]
        if kind == "format" and len(fields) == 5:
            part_lines, counts = format_part(*fields[1:])
        elif kind == "ctest" and len(fields) == 4:
            part_lines, counts = ctest_part(*fields[1:])
        elif kind == "fuzz" and len(fields) == 4:
            part_lines, counts = fuzz_part(*fields[1:])
        elif kind == "broken" and len(fields) == 3:
            part_lines, counts = ["%s: %s" % (fields[1], fields[2])], Counts(0, 1, 0)
        else:
            part_lines, counts = ["unreadable summary record: %r" % record], Counts(0, 1, 0)
        lines.extend(part_lines)
        total = add(total, counts)
    if not lines:
        lines.append("no part ran")
        total = total._replace(failed=1)
    lines.append(shown(total))
    return lines, total.failed == 0


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/test-summary.py RECORD")
    with open(sys.argv[1]) as f:
        lines, passed = summary(f.readlines())
    print("\n".join(lines))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
