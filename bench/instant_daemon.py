"""An RPC endpoint on 127.0.0.1 that answers at once with answers built in
advance, so that what a client's run costs is the client's own.

It speaks the session-id handshake (a 409 with the session id, offering
JSON-RPC 2.0 when made with `jsonrpc`, as 4.1.5 does), then answers every
torrent-get with the listing it was given (objects or a table, as asked),
and every other method with success. The listing's bytes are built once;
only the tag (or id), which the client draws at random, is written per
answer, after them. Keep-alive, HTTP/1.1, one connection at a time, no
compression. Runs in a thread of the benchmark.
"""

import json
import re
import socket
import threading

SESSION = "instant-session"


def snake_case(name):
    return re.sub(r"[A-Z]", lambda m: "_" + m.group().lower(), name).replace("-", "_")


def listing_bytes(torrents, fields, table, jsonrpc):
    """The "torrents" of a torrent-get answer, as bytes: objects or a table
    of `fields`, spelled as the dialect spells them."""
    spelled = [snake_case(f) if jsonrpc else f for f in fields]
    if table:
        rows = [spelled] + [[t.get(f) for f in fields] for t in torrents]
        return json.dumps(rows, separators=(",", ":")).encode()
    return json.dumps([{s: t[f] for f, s in zip(fields, spelled) if f in t} for t in torrents],
                      separators=(",", ":")).encode()


class InstantDaemon:
    def __init__(self, jsonrpc, objects, table):
        """`objects` and `table`: the torrents of a torrent-get answer, as
        listing_bytes made them."""
        self.jsonrpc = jsonrpc
        self.bodies = {False: self._envelope(objects), True: self._envelope(table)}
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def _envelope(self, torrents):
        if self.jsonrpc:
            return b'{"jsonrpc":"2.0","result":{"torrents":' + torrents + b'},"id":'
        return b'{"arguments":{"torrents":' + torrents + b'},"result":"success","tag":'

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.listener.close()

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                self._answer_all(conn)
            except OSError:
                pass
            conn.close()

    @staticmethod
    def _at_least(conn, pending, size):
        while len(pending) < size:
            chunk = conn.recv(65536)
            if not chunk:
                raise OSError("the client closed mid-request")
            pending += chunk
        return pending

    def _chunks(self, conn, pending):
        """(the body of a chunked request, what came after it)."""
        body = b""
        while True:
            while b"\r\n" not in pending:
                pending = self._at_least(conn, pending, len(pending) + 1)
            size_line, pending = pending.split(b"\r\n", 1)
            size = int(size_line.split(b";")[0], 16)
            pending = self._at_least(conn, pending, size + 2)
            body, pending = body + pending[:size], pending[size + 2:]
            if size == 0:
                return body, pending

    def _answer_all(self, conn):
        pending = b""
        while True:
            while b"\r\n\r\n" not in pending:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                pending += chunk
            head, pending = pending.split(b"\r\n\r\n", 1)
            headers = {}
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                headers[name.strip().lower()] = value.strip()
            if headers.get(b"transfer-encoding", b"").lower() == b"chunked":
                body, pending = self._chunks(conn, pending)
            else:
                length = int(headers.get(b"content-length", b"0"))
                pending = self._at_least(conn, pending, length)
                body, pending = pending[:length], pending[length:]
            if headers.get(b"x-transmission-session-id") != SESSION.encode():
                version = b"6.0.0" if self.jsonrpc else b"5.3.0"
                conn.sendall(b"HTTP/1.1 409 Conflict\r\nX-Transmission-Session-Id: " +
                             SESSION.encode() + b"\r\nX-Transmission-Rpc-Version: " + version +
                             b"\r\nContent-Length: 0\r\n\r\n")
                continue
            request = json.loads(body)
            tag = request.get("id" if self.jsonrpc else "tag", 0)
            method = request.get("method", "")
            if method in ("torrent-get", "torrent_get"):
                arguments = request.get("params" if self.jsonrpc else "arguments", {})
                answer = [self.bodies[arguments.get("format") == "table"], b"%d}" % tag]
            elif self.jsonrpc:
                answer = [b'{"jsonrpc":"2.0","result":{},"id":%d}' % tag]
            else:
                answer = [b'{"arguments":{},"result":"success","tag":%d}' % tag]
            size = sum(len(part) for part in answer)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Content-Length: %d\r\n\r\n" % size)
            for part in answer:
                conn.sendall(part)
