"""A loopback HTTP tracker that gives every announce one bencoded answer.

A real daemon passes on what its torrent's tracker says: a `failure reason`
makes the torrent's error 2, a `warning message` its error 1, each with the
tracker's text as the errorString. (A tracker address that refuses
connections leaves the torrent without an error: the daemon only logs the
failure and tries again later.)
"""

import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from support import torrent


def failing(reason):
    """The answer of a tracker that refuses the torrent."""
    return {"failure reason": reason.encode()}


def warning(message):
    """The answer of a tracker that takes the announce but warns."""
    return {"interval": 1800, "peers": b"", "warning message": message.encode()}


class LoopbackTracker:
    """A loopback HTTP tracker that answers every announce with `answer`;
    `announce` is the address a torrent names it by."""

    def __init__(self, answer):
        body = torrent.bencode(answer)

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.announce = "http://127.0.0.1:%d/announce" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)
