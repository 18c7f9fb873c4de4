"""Waiting for a benchmark's child the way its time is not skewed.

Popen.wait with a timeout (and subprocess.run with one) polls: it sleeps
between looks, doubling the sleep up to 50 ms, so a run that ended 64 ms in
was seen to end at 114 ms, and every figure fell on a 50 ms step. Here the
wait happens in the kernel, and a timer thread ends a run that outlasts its
bound.
"""

import threading


def communicate_bounded(proc, limit):
    """proc.communicate() (what it wrote to its pipes, if any), once it has
    ended or been killed after `limit` seconds (its returncode then tells
    so)."""
    timer = threading.Timer(limit, proc.kill)
    timer.start()
    try:
        return proc.communicate()
    finally:
        timer.cancel()
