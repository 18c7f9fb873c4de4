"""Scripted HTTP answers and the server side of HTTP/1.1 for test servers.

Answers are looked up by (host, path) in Routes; every request that arrives
is kept in a RequestLog exactly as received, so tests can check what a
client really sent (field order, duplicates, bodies).
"""

import base64
import gzip
import http
import json
import os
import socket
import struct
import threading
from dataclasses import dataclass, field
from typing import Callable, Optional, Union
from urllib.parse import urlsplit

MAX_LINE = 65536
MAX_FIELDS = 200
MAX_BODY = 256 * 1024 * 1024
IDLE_TIMEOUT = 30.0  # a forgotten client connection ends by itself


@dataclass
class Answer:
    """One scripted response and the misbehaviour to show while sending it."""
    status: int = 200
    reason: Optional[str] = None  # None: the standard phrase; "": none
    headers: list = field(default_factory=list)  # [(name, value)], in order
    body: bytes = b""
    gzip: bool = False  # compress the body, add Content-Encoding: gzip
    chunked: bool = False  # Transfer-Encoding: chunked, no Content-Length
    chunk_size: int = 1024
    stall_before_headers: float = 0.0  # seconds to wait before answering
    # (n, seconds): send headers and n body bytes, wait, then send the rest.
    partial_then_stall: Optional[tuple] = None
    reset_mid_body: Optional[int] = None  # send n body bytes, then RST
    close_after: bool = False
    status_line: Optional[str] = None  # sent verbatim instead of the usual
    body_apart: bool = False  # the head in one write, the body in a later one
    # (n, seconds): the body in pieces of n bytes with a pause after each.
    trickle: Optional[tuple] = None
    endless: bool = False  # the body, chunked, repeated until the client leaves

    def __post_init__(self):
        if isinstance(self.body, str):
            self.body = self.body.encode("utf-8")


@dataclass
class Request:
    """A request as received; `host` is the host its answer is looked up for."""
    method: str
    target: str
    version: str
    headers: list  # [(name, value)] exactly as received, duplicates kept
    body: bytes = b""
    conn: int = 0
    tls: bool = False
    sni: Optional[str] = None
    host: Optional[str] = None

    def header_values(self, name):
        return [v for n, v in self.headers if n.lower() == name.lower()]

    def header(self, name, default=None):
        values = self.header_values(name)
        return values[0] if values else default

    @property
    def path(self):
        """The target without scheme and authority (absolute-form proxying)."""
        if "://" in self.target:
            parts = urlsplit(self.target)
            return (parts.path or "/") + ("?" + parts.query if parts.query else "")
        return self.target

    def to_json(self):
        return {"conn": self.conn, "tls": self.tls, "sni": self.sni,
                "host": self.host, "method": self.method,
                "target": self.target, "version": self.version,
                "headers": [[n, v] for n, v in self.headers],
                "body_base64": base64.b64encode(self.body).decode("ascii")}


def split_authority(authority):
    """(host, port) of "host:port" or "[v6]:port"; host is None if unusable."""
    try:
        parts = urlsplit("//" + authority)
        return parts.hostname, parts.port
    except ValueError:
        return None, None


def routing_host(request, tunnel_host=None):
    """Absolute-form URL host, else the tunnel's host, else Host, else SNI."""
    if "://" in request.target:
        return split_authority(urlsplit(request.target).netloc)[0]
    if tunnel_host:
        return tunnel_host.lower()
    host_field = request.header("host")
    if host_field:
        return split_authority(host_field)[0]
    return request.sni.lower() if request.sni else None


class RequestLog:
    """Thread-safe record of requests and connection counters.

    `on_event(dict)` is called, in order, for every connection, handshake,
    request and error (the command-line server writes them as JSON lines).
    """

    def __init__(self, on_event=None):
        self._lock = threading.Lock()
        self._requests = []
        self._errors = []
        self._counts = {"connections": 0, "tls_handshakes": 0, "connects": 0}
        self._on_event = on_event

    def _emit(self, event):
        if self._on_event is not None:
            self._on_event(event)

    def new_connection(self):
        with self._lock:
            self._counts["connections"] += 1
            number = self._counts["connections"]
            self._emit({"event": "connection", "conn": number})
            return number

    def handshake_done(self, conn):
        with self._lock:
            self._counts["tls_handshakes"] += 1
            self._emit({"event": "tls_handshake", "conn": conn.number,
                        "sni": conn.sni, "alpn": conn.alpn})

    def record(self, request):
        with self._lock:
            self._requests.append(request)
            if request.method.upper() == "CONNECT":
                self._counts["connects"] += 1
            self._emit(dict(event="request", **request.to_json()))

    def error(self, conn_number, text):
        with self._lock:
            self._errors.append((conn_number, text))
            self._emit({"event": "error", "conn": conn_number, "text": text})

    @property
    def requests(self):
        with self._lock:
            return list(self._requests)

    @property
    def errors(self):
        with self._lock:
            return list(self._errors)

    def find(self, path=None, host=None, method=None):
        return [r for r in self.requests
                if (path is None or r.path == path)
                and (host is None or r.host == host)
                and (method is None or r.method == method)]

    @property
    def connections(self):
        return self._counts["connections"]

    @property
    def tls_handshakes(self):
        return self._counts["tls_handshakes"]

    @property
    def connects(self):
        return self._counts["connects"]


Responder = Union[Answer, Callable[[Request], Answer]]


class Routes:
    """(host or None for any host, path) -> Answer or callable(request)."""

    def __init__(self):
        self._lock = threading.Lock()
        self._table = {}

    def add(self, path, answer, host=None):
        with self._lock:
            self._table[(host.lower() if host else None, path)] = answer
        return self

    def add_file(self, path, filepath, host=None, **options):
        with open(filepath, "rb") as f:
            return self.add(path, Answer(200, body=f.read(), **options), host)

    def redirect_chain(self, prefix, n, final_path, host=None, status=302,
                       base=""):
        """prefix/1 -> prefix/2 -> ... -> prefix/n -> final_path.

        `base` (e.g. "https://host") makes the Locations absolute URLs.
        """
        prefix = prefix.rstrip("/")
        for i in range(1, n + 1):
            target = "%s/%d" % (prefix, i + 1) if i < n else final_path
            self.add("%s/%d" % (prefix, i),
                     Answer(status, headers=[("Location", base + target)]), host)
        return self

    def lookup(self, host, target):
        host = host.lower() if host else None
        bare = target.split("?", 1)[0]
        with self._lock:
            for key in ((host, target), (None, target), (host, bare), (None, bare)):
                if key in self._table:
                    return self._table[key]
        return None

    def answer_for(self, request):
        responder = self.lookup(request.host, request.path)
        if responder is None:
            return Answer(404, body=b"Not Found\n")
        return responder(request) if callable(responder) else responder

    @classmethod
    def from_json(cls, path):
        return cls().load_json(path)

    def load_json(self, path):
        """Adds the routes of a JSON list; body_file is relative to the file."""
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
        base_dir = os.path.dirname(os.path.abspath(path))
        for entry in entries:
            if "redirect_chain" in entry:
                chain = entry["redirect_chain"]
                self.redirect_chain(chain["prefix"], chain["n"], chain["final"],
                                    host=entry.get("host"),
                                    status=chain.get("status", 302),
                                    base=chain.get("base", ""))
            else:
                self.add(entry["path"], answer_from_json(entry, base_dir),
                         entry.get("host"))
        return self


_PLAIN_KEYS = {"status", "reason", "gzip", "chunked", "chunk_size",
               "stall_before_headers", "reset_mid_body", "close_after",
               "status_line", "body_apart", "endless"}
_OTHER_KEYS = {"host", "path", "headers", "body", "body_file", "body_base64",
               "partial_then_stall", "trickle"}


def answer_from_json(entry, base_dir="."):
    unknown = set(entry) - _PLAIN_KEYS - _OTHER_KEYS
    if unknown:  # a typo would otherwise silently change the test
        raise ValueError("unknown route keys: %s" % sorted(unknown))
    options = {k: entry[k] for k in _PLAIN_KEYS if k in entry}
    headers = entry.get("headers", [])
    if isinstance(headers, dict):
        headers = list(headers.items())
    options["headers"] = [(str(n), str(v)) for n, v in headers]
    for key in ("partial_then_stall", "trickle"):
        if key in entry:
            options[key] = tuple(entry[key])
    if "body_file" in entry:
        with open(os.path.join(base_dir, entry["body_file"]), "rb") as f:
            body = f.read()
    elif "body_base64" in entry:
        body = base64.b64decode(entry["body_base64"])
    else:
        body = entry.get("body", "").encode("utf-8")
    return Answer(body=body, **options)


class Conn:
    """One accepted connection: socket, reader, and what TLS told us."""

    def __init__(self, sock, number):
        self.sock = sock
        self.number = number
        self.tls = False
        self.sni = None
        self.alpn = None
        self._fd = sock.fileno()
        self._lock = threading.Lock()
        self._closed = False
        sock.settimeout(IDLE_TIMEOUT)
        # As web servers do: with Nagle's algorithm, the last short segment
        # of an answer waited for the client's delayed ACK, 40 ms.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.rfile = sock.makefile("rb")

    def use_reader(self, buffered=True):
        """An unbuffered reader never swallows bytes beyond what it returns."""
        self.rfile.close()
        self.rfile = self.sock.makefile("rb", buffering=-1 if buffered else 0)

    def start_tls(self, context):
        """Server-side handshake; the context must be this connection's own."""
        def note_sni(_sslsock, name, _context):
            self.sni = name
        context.sni_callback = note_sni
        self.rfile.close()
        try:
            self.sock = context.wrap_socket(self.sock, server_side=True)
        except BaseException:
            with self._lock:  # a failed handshake has closed the descriptor
                self._closed = True
            raise
        self.tls = True
        self.alpn = self.sock.selected_alpn_protocol()
        self.rfile = self.sock.makefile("rb")

    def send(self, data):
        self.sock.sendall(data)

    def abort(self):
        """From another thread: wakes up whatever blocks on this socket."""
        with self._lock:
            if self._closed:
                return
            # Through a duplicate of the descriptor: works during a TLS
            # handshake too, when the socket object is being swapped.
            try:
                with socket.socket(fileno=os.dup(self._fd)) as dup:
                    dup.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def reset(self):
        """Closes with RST (SO_LINGER 0) instead of an orderly FIN."""
        with self._lock:
            self._closed = True
            self.rfile.close()
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                 struct.pack("ii", 1, 0))
            self.sock.close()

    def close(self):
        with self._lock:
            self._closed = True
            self.rfile.close()
            self.sock.close()


class BadRequest(Exception):
    pass


def _readline(rfile):
    line = rfile.readline(MAX_LINE + 1)
    if len(line) > MAX_LINE:
        raise BadRequest("line too long")
    return line


def _read_exact(rfile, n):
    data = bytearray()
    while len(data) < n:
        piece = rfile.read(n - len(data))
        if not piece:
            raise BadRequest("connection closed inside a body")
        data += piece
    return bytes(data)


def _read_fields(rfile):
    fields = []
    while True:
        line = _readline(rfile)
        if not line:
            raise BadRequest("connection closed inside the header")
        if line in (b"\r\n", b"\n"):
            return fields
        if len(fields) >= MAX_FIELDS:
            raise BadRequest("too many header fields")
        name, colon, value = line.decode("latin-1").rstrip("\r\n").partition(":")
        if not colon or not name or name != name.strip():
            raise BadRequest("malformed header field %r" % line)
        fields.append((name, value.strip(" \t")))


def _read_chunked(rfile):
    data = bytearray()
    while True:
        size_field = _readline(rfile).split(b";", 1)[0].strip()
        try:
            size = int(size_field, 16)
        except ValueError:
            raise BadRequest("bad chunk size %r" % size_field) from None
        if size == 0:
            _read_fields(rfile)  # trailer section
            return bytes(data)
        if len(data) + size > MAX_BODY:
            raise BadRequest("body too large")
        data += _read_exact(rfile, size)
        if _readline(rfile) not in (b"\r\n", b"\n"):
            raise BadRequest("chunk not followed by CRLF")


def _read_body(rfile, request):
    codings = [c.strip().lower() for v in request.header_values("transfer-encoding")
               for c in v.split(",") if c.strip()]
    if codings:
        if codings[-1] != "chunked":
            raise BadRequest("request length unknown: %s" % codings)
        return _read_chunked(rfile)
    lengths = request.header_values("content-length")
    if not lengths:
        return b""
    if len(set(lengths)) != 1 or not lengths[0].isdigit():
        raise BadRequest("bad Content-Length %r" % lengths)
    if int(lengths[0]) > MAX_BODY:
        raise BadRequest("body too large")
    return _read_exact(rfile, int(lengths[0]))


def read_request(conn):
    """The next request on conn, or None if the client closed before one."""
    line = _readline(conn.rfile)
    for _ in range(8):  # a few stray CRLFs between requests are allowed
        if line not in (b"\r\n", b"\n"):
            break
        line = _readline(conn.rfile)
    if not line:
        return None
    parts = line.decode("latin-1").rstrip("\r\n").split(" ")
    if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
        raise BadRequest("bad request line %r" % line)
    request = Request(parts[0], parts[1], parts[2], _read_fields(conn.rfile),
                      conn=conn.number, tls=conn.tls, sni=conn.sni)
    if (request.header("expect", "").lower() == "100-continue"
            and request.version == "HTTP/1.1"):
        conn.send(b"HTTP/1.1 100 Continue\r\n\r\n")
    request.body = _read_body(conn.rfile, request)
    return request


def keeps_alive(request):
    tokens = {t.strip().lower() for v in request.header_values("connection")
              for t in v.split(",")}
    return request.version == "HTTP/1.1" and "close" not in tokens


def encode_chunked(data, size):
    out = bytearray()
    for i in range(0, len(data), max(1, size)):
        piece = data[i:i + size]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return bytes(out + b"0\r\n\r\n")


def _has_field(headers, name):
    return any(n.lower() == name for n, _ in headers)


def render(answer, head_only=False, keep_alive=True):
    """(head, body) bytes as they go on the wire; explicit headers win."""
    body, headers = answer.body, list(answer.headers)
    if answer.gzip:
        body = gzip.compress(body, mtime=0)
        headers.append(("Content-Encoding", "gzip"))
    if answer.status < 200 or answer.status in (204, 304):
        body = b""
    elif answer.chunked:
        if not _has_field(headers, "transfer-encoding"):
            headers.append(("Transfer-Encoding", "chunked"))
        body = encode_chunked(body, answer.chunk_size)
    elif not _has_field(headers, "content-length"):
        headers.append(("Content-Length", str(len(body))))
    if not keep_alive and not _has_field(headers, "connection"):
        headers.append(("Connection", "close"))
    line = answer.status_line
    if line is None:
        reason = answer.reason
        if reason is None:
            try:
                reason = http.HTTPStatus(answer.status).phrase
            except ValueError:
                reason = ""
        line = "HTTP/1.1 %d %s" % (answer.status, reason)
    head = line + "\r\n" + "".join("%s: %s\r\n" % f for f in headers) + "\r\n"
    return head.encode("latin-1"), b"" if head_only else body


def send_answer(conn, answer, stop, head_only=False, keep_alive=True):
    """Sends the answer; True if the connection may serve another request.

    Stalls wait on `stop`, so shutting a server down cuts them short.
    """
    if answer.stall_before_headers and stop.wait(answer.stall_before_headers):
        return False
    keep = keep_alive and not answer.close_after
    if answer.endless:
        return _send_endless(conn, answer, stop)
    head, body = render(answer, head_only, keep)
    if answer.reset_mid_body is not None:
        conn.send(head + body[:answer.reset_mid_body])
        conn.reset()
        return False
    if answer.partial_then_stall:
        count, seconds = answer.partial_then_stall
        conn.send(head + body[:count])
        if stop.wait(seconds):
            return False
        head, body = b"", body[count:]
    if answer.body_apart:
        conn.send(head)
        head = b""
    if answer.trickle:
        count, seconds = answer.trickle
        conn.send(head)
        for i in range(0, len(body), count):
            conn.send(body[i:i + count])
            if stop.wait(seconds):
                return False
        return keep
    conn.send(head + body)
    return keep


def _send_endless(conn, answer, stop):
    """The body over and over, one chunk each, until the client goes away
    (or the server stops); the connection is never kept."""
    headers = list(answer.headers) + [("Transfer-Encoding", "chunked")]
    head = "HTTP/1.1 %d %s\r\n" % (answer.status, http.HTTPStatus(answer.status).phrase)
    head += "".join("%s: %s\r\n" % f for f in headers) + "\r\n"
    piece = b"%x\r\n" % len(answer.body) + answer.body + b"\r\n"
    conn.send(head.encode("latin-1"))
    try:
        while not stop.is_set():
            conn.send(piece)
    except OSError:
        pass
    return False


def serve_http(conn, routes, log, stop, tunnel_host=None, first=None):
    """Answers requests on conn until the client or an answer closes it.

    `first` is a request already read (by a proxy looking for CONNECT).
    """
    request = first
    while not stop.is_set():
        if request is None:
            try:
                request = read_request(conn)
            except BadRequest as e:
                log.error(conn.number, str(e))
                send_answer(conn, Answer(400, body=b"Bad Request\n"), stop,
                            keep_alive=False)
                return
            if request is None:
                return
        request.host = routing_host(request, tunnel_host)
        log.record(request)
        answer = routes.answer_for(request)
        if not send_answer(conn, answer, stop, request.method == "HEAD",
                           keeps_alive(request)):
            return
        request = None
