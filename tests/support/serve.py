#!/usr/bin/env python3
"""Runs a loopback test server for tests written in other languages.

    serve.py proxy|https --ca-dir DIR --routes routes.json --port-file FILE
             [--log FILE] [--mode tls|plain|silent] [--name NAME ...]
             [--refuse-connect] [--no-alpn]

The CA is DIR/ca.pem (made if missing). The port appears in FILE all at
once (written aside, then renamed); the log gets one JSON object per line
for each connection, TLS handshake, request (body in base64) and error.
Runs until SIGTERM or SIGINT, then stops cleanly with status 0.
"""

import argparse
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from support.http_fixture import RequestLog, Routes  # noqa: E402
from support.https_server import MODES, HttpsServer  # noqa: E402
from support.intercept_proxy import InterceptProxy  # noqa: E402
from support.tls import TestCA  # noqa: E402


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=("proxy", "https"))
    parser.add_argument("--ca-dir", help="test CA directory (not for plain)")
    parser.add_argument("--routes", help="JSON list of scripted answers")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", help="JSON-lines request log")
    parser.add_argument("--mode", choices=MODES, default="tls",
                        help="https only: tls, plain HTTP, or silent TCP")
    parser.add_argument("--name", action="append",
                        help="https only: certificate name (repeatable)")
    parser.add_argument("--refuse-connect", action="store_true",
                        help="proxy only: answer CONNECT with 403")
    parser.add_argument("--no-alpn", action="store_true")
    args = parser.parse_args(argv)
    needs_ca = args.kind == "proxy" or args.mode == "tls"
    if needs_ca and not args.ca_dir:
        parser.error("--ca-dir is needed for TLS")
    return args


class JsonLines:
    """RequestLog event sink: one flushed line per event, readable at once."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def __call__(self, event):
        self._file.write(json.dumps(event) + "\n")
        self._file.flush()

    def close(self):
        self._file.close()


def write_port(path, port):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def make_server(args, log):
    ca = TestCA(args.ca_dir) if args.ca_dir else None
    routes = Routes.from_json(args.routes) if args.routes else Routes()
    alpn = not args.no_alpn
    if args.kind == "proxy":
        return InterceptProxy(ca, routes, refuse_connect=args.refuse_connect,
                              alpn=alpn, log=log)
    names = args.name or ("localhost", "127.0.0.1")
    return HttpsServer(ca, routes, names=names, mode=args.mode, alpn=alpn,
                       log=log)


def main(argv=None):
    args = parse_args(argv)
    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    sink = JsonLines(args.log) if args.log else None
    try:
        with make_server(args, RequestLog(on_event=sink)) as server:
            write_port(args.port_file, server.port)
            while not stop.wait(0.5):
                pass
    finally:
        if sink is not None:
            sink.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
