#!/usr/bin/env python3
"""Serves a folder over HTTP/2 with TLS on loopback, through Debian's nghttpd.

    h2_server.py --ca-dir DIR --root FOLDER --port-file FILE [--log FILE]

The certificate is the test CA's, for localhost and 127.0.0.1. The port
appears in FILE all at once once nghttpd listens; SIGTERM stops both.
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from support.tls import TestCA  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, process, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--ca-dir", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args(argv)
    cert, key = TestCA(args.ca_dir).cert_for("localhost", "127.0.0.1")
    port = free_port()
    log = open(args.log or os.devnull, "ab")
    server = subprocess.Popen(
        ["/usr/sbin/nghttpd", "-d", args.root, "--address", "127.0.0.1", str(port), key, cert],
        stdout=log, stderr=log)
    signal.signal(signal.SIGTERM, lambda *_: server.terminate())
    try:
        if not wait_listening(port, server):
            return 1
        tmp = f"{args.port_file}.{os.getpid()}.tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
        server.wait()
        return 0
    finally:
        if server.poll() is None:
            server.terminate()
            server.wait(5)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
