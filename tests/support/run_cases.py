"""Runs one module of Python test cases for ctest and tells what became of
each case:

    python3 -m support.run_cases MODULE      (from tests/)

It prints the cases as `python3 -m unittest -v MODULE` does, then a last
line `cases: P passed, F failed, S skipped`, which scripts/test-summary.py
counts. The exit status is 0 when every case that ran passed, 1 when a case
failed or erred (a module that cannot be imported is such a case) or none
ran at all, and SKIPPED only when every case skipped itself: ctest then
reports the module as skipped (SKIP_RETURN_CODE). No text the cases print
can turn a failure into a skip.
"""

import sys
import unittest

SKIPPED = 77


class CountingResult(unittest.TextTestResult):
    """Counts what became of each case; a class or module whose set-up
    failed or skipped counts as one case, as unittest reports it."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.counts = {"passed": 0, "failed": 0, "skipped": 0}

    def addSuccess(self, test):
        super().addSuccess(test)
        self.counts["passed"] += 1

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self.counts["passed"] += 1

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.counts["failed"] += 1

    def addError(self, test, err):
        super().addError(test, err)
        self.counts["failed"] += 1

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self.counts["failed"] += 1

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.counts["skipped"] += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        # A failed subtest fails its case, which then reports no success.
        if err is not None and not getattr(test, "_isoferry_subtest_failed", False):
            test._isoferry_subtest_failed = True
            self.counts["failed"] += 1


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m support.run_cases MODULE")
    cases = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    runner = unittest.TextTestRunner(verbosity=2, stream=sys.stdout, resultclass=CountingResult)
    counts = runner.run(cases).counts
    print("cases: %(passed)d passed, %(failed)d failed, %(skipped)d skipped" % counts, flush=True)
    if counts["failed"] or not any(counts.values()):
        return 1
    return SKIPPED if counts["passed"] == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
