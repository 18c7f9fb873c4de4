"""A scripted stand-in for the Transmission RPC endpoint.

A loopback HTTP/1.1 server with keep-alive that answers each request with
the next step of a script (the last step repeats) and logs every request
exactly as it arrived, with the count of TCP data segments it came in, so
the C++ daemon client's tests can check what it sent and how it copes with
odd answers.

It reads both protocols of the daemon: the legacy one ({"method",
"arguments", "tag"}, kebab-case and camelCase names) and JSON-RPC 2.0
({"jsonrpc": "2.0", "method", "params", "id"}, snake_case names). Each
logged request says which ("dialect": "legacy", "jsonrpc", "batch" or None
for a body that is no JSON object). A request that breaks the protocol it
chose (a batch, which the client never sends; a name of the other protocol;
members of the other envelope; a "jsonrpc" other than "2.0") is answered 400
with the fault as its body, logged under "fault", and fails the test that
used the daemon in-process when it closes (FakeDaemon.faults). A JSON-RPC
request without "id" is a notification: a 200 step answers it 204, with
nothing, as the daemon does.

A step is a JSON object:
  status (int, 200), reason (text), headers ([[name, value], ...]),
  body (any JSON value) or raw_body (text sent as is) or, of a step given
  in Python, raw_bytes (bytes sent as they are, e.g. a body gzipped ahead
  with its Content-Encoding in headers),
  echo_tag (copy the request's "tag" into the body object, or its "id" for
  a JSON-RPC request) + tag_offset (int, added to either),
  reply (any JSON value): success in the request's protocol, with these
  arguments (legacy names; their keys in snake_case for JSON-RPC's
  "result", an empty object for null), echoing the tag or id (+ tag_offset),
  refuse (text): the daemon's refusal in the request's protocol: the legacy
  "result" (with the reply as its arguments, if any), or a JSON-RPC error
  whose data.error_string is the text, with error_code (int, 8) and
  error_message (text, "HTTP error from backend service"),
  no_tag (a reply or refuse step leaves out the tag or id),
  objects (of a reply or echo_tag step: see below),
  gzip (compress the body if the request's Accept-Encoding allows gzip),
  stall (seconds to wait before answering), close_without_answer,
  close_after (close once answered), truncate_body (send fewer bytes than
  Content-Length says, then close), gzip_padding (int: the body followed by
  this many spaces, gzip-compressed, whatever the request allows: a small
  answer that unpacks to a large one).

When a torrent-get asks "format": "table", the "torrents" of a reply or
echo_tag step's arguments (or "result"), given as objects, go as the
daemon's table: a row of the asked fields as the request spells them, then
a row per torrent in their order, null for a field a torrent lacks, an
entry that is no object as it is. Torrents given as a table already (the
first a list), and those of a step that says objects (a daemon older than
tables, which ignores "format"; or an answer meant byte for byte), go as
they are.

CLI: fake_daemon.py --script steps.json --port-file FILE --log FILE
     [--max-seconds N]  (exits on SIGTERM/SIGINT, or after N seconds)
"""

import argparse
import gzip as gzip_module
import http
import io
import json
import os
import re
import signal
import socket
import struct
import sys
import threading

MAX_LINE = 65536
IDLE_TIMEOUT = 60.0

# Transmission's code and message of an HTTP error of a fetch it made.
HTTP_ERROR_CODE = 8
HTTP_ERROR_MESSAGE = "HTTP error from backend service"

# What a 409 may say of the daemon's RPC version: nothing (3.00 and
# 4.1.0-beta.2), a version that offers JSON-RPC (4.1.1 and later), one that
# does not, and a text that is no version.
RPC_VERSIONS = {"absent": None, "jsonrpc": "6.0.1", "older": "5.4.0", "malformed": "6.0.x"}


def session_refusal(session_id="fake-session", rpc_version=None):
    """A step refusing the request for its session id, as the daemon does
    the first request of a client, naming `rpc_version` when given."""
    headers = [["X-Transmission-Session-Id", session_id]]
    if rpc_version is not None:
        headers.append(["X-Transmission-Rpc-Version", rpc_version])
    return {"status": 409, "headers": headers}


def snake_case(name):
    """A legacy name in JSON-RPC's spelling, by Transmission's own rule:
    "hashString" -> "hash_string", "torrent-added" -> "torrent_added"."""
    return re.sub(r"[A-Z]", lambda m: "_" + m.group().lower(), name).replace("-", "_")


def snake_keys(value):
    """`value` with every key of its objects in snake_case."""
    if isinstance(value, dict):
        return {snake_case(k): snake_keys(v) for k, v in value.items()}
    if isinstance(value, list):
        return [snake_keys(v) for v in value]
    return value


def _dialect(parsed):
    if isinstance(parsed, list):
        return "batch"
    if not isinstance(parsed, dict):
        return None
    return "jsonrpc" if "jsonrpc" in parsed else "legacy"


def _sent_names(envelope, payload):
    """The method, the argument names and the asked fields of a request."""
    names = [envelope.get("method")]
    arguments = envelope.get(payload)
    if isinstance(arguments, dict):
        names += list(arguments)
        if isinstance(arguments.get("fields"), list):
            names += arguments["fields"]
    return [n for n in names if isinstance(n, str)]


def protocol_fault(request):
    """How a request breaks the protocol it chose, or None."""
    parsed, dialect = request["json"], request["dialect"]
    if dialect == "batch":
        return "a batch request: the client sends one request at a time"
    if dialect == "jsonrpc":
        if parsed["jsonrpc"] != "2.0":
            return 'a "jsonrpc" other than "2.0": %r' % (parsed["jsonrpc"],)
        others = [m for m in ("arguments", "tag") if m in parsed]
        wrong = [n for n in _sent_names(parsed, "params") if re.search(r"[-A-Z]", n)]
        kind = "legacy"
    elif dialect == "legacy":
        others = [m for m in ("params", "id") if m in parsed]
        wrong = [n for n in _sent_names(parsed, "arguments") if "_" in n]
        kind = "JSON-RPC"
    else:
        return None
    if others:
        return "%s members in a %s request: %s" % (kind, dialect, ", ".join(others))
    if wrong:
        return "%s names in a %s request: %s" % (kind, dialect, ", ".join(wrong))
    return None


# Where struct tcp_info (linux/tcp.h) keeps tcpi_data_segs_in, a __u32.
_DATA_SEGS_IN = struct.Struct("=152xI")


def _data_segments_in(sock) -> int:
    """TCP segments with data that the connection has received so far."""
    return _DATA_SEGS_IN.unpack(sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO,
                                                _DATA_SEGS_IN.size))[0]


class _ClientGone(Exception):
    """The peer closed the connection or sent something unparseable."""


def _read_line(rfile) -> bytes:
    line = rfile.readline(MAX_LINE + 1)
    if not line:
        raise _ClientGone("eof")
    if len(line) > MAX_LINE or not line.endswith(b"\n"):
        raise _ClientGone("line too long or cut")
    return line.rstrip(b"\r\n")


def _read_exact(rfile, n) -> bytes:
    data = rfile.read(n)
    if data is None or len(data) != n:
        raise _ClientGone("body cut short")
    return data


def _read_chunked(rfile) -> bytes:
    body = bytearray()
    while True:
        size_text = _read_line(rfile).split(b";", 1)[0].strip()
        try:
            size = int(size_text, 16)
        except ValueError:
            raise _ClientGone(f"bad chunk size {size_text!r}")
        if size == 0:
            break
        body += _read_exact(rfile, size)
        if _read_line(rfile) != b"":
            raise _ClientGone("chunk not followed by CRLF")
    while _read_line(rfile) != b"":  # trailer fields, ignored
        pass
    return bytes(body)


def _header(headers, name):
    """Last value of header `name` (case-insensitive), or None."""
    found = None
    for n, v in headers:
        if n.lower() == name.lower():
            found = v
    return found


def _gzip_allowed(accept_encoding) -> bool:
    if not accept_encoding:
        return False
    for item in accept_encoding.split(","):
        parts = [p.strip() for p in item.split(";")]
        coding = parts[0].lower()
        q = 1.0
        for p in parts[1:]:
            if p.lower().startswith("q="):
                try:
                    q = float(p[2:])
                except ValueError:
                    q = 0.0
        if coding in ("gzip", "x-gzip", "*") and q > 0:
            return True
    return False


def _gzip_padded(body, padding):
    """gzip of body + `padding` spaces, made a MiB at a time."""
    out = io.BytesIO()
    with gzip_module.GzipFile(fileobj=out, mode="wb", mtime=0) as packed:
        packed.write(body)
        block = b" " * (1 << 20)
        while padding > 0:
            packed.write(block[:padding])
            padding -= len(block)
    return out.getvalue()


class FakeDaemon:
    """Context manager; .port, .requests (log entries), .connections."""

    def __init__(self, steps, log_path=None):
        self.steps = list(steps) or [{}]
        self._next_step = 0
        self._lock = threading.Lock()
        self._requests = []
        self._faults = []
        self._connections = 0
        self._sockets = set()
        self._threads = []
        self._stop = threading.Event()
        self._log = open(log_path, "a", encoding="utf-8") if log_path else None
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self._listener.settimeout(0.1)
        self.port = self._listener.getsockname()[1]
        self._acceptor = threading.Thread(target=self._accept_loop, daemon=True)
        self._acceptor.start()

    @property
    def requests(self) -> list:
        with self._lock:
            return list(self._requests)

    @property
    def faults(self) -> list:
        """How the requests so far broke their protocol (see protocol_fault)."""
        with self._lock:
            return list(self._faults)

    @property
    def connections(self) -> int:
        with self._lock:
            return self._connections

    def close(self):
        self._stop.set()
        self._acceptor.join(timeout=5)
        self._listener.close()
        with self._lock:
            for s in self._sockets:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            threads = list(self._threads)
        for t in threads:
            t.join(timeout=5)
        if self._log:
            self._log.close()
            self._log = None

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        self.close()
        if exc_type is None and self.faults:
            raise AssertionError("the fake daemon was sent requests that break their "
                                 "protocol: %s" % "; ".join(self.faults))

    # --- connections -----------------------------------------------------

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                sock, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            sock.settimeout(IDLE_TIMEOUT)
            with self._lock:
                self._connections += 1
                number = self._connections
                self._sockets.add(sock)
                t = threading.Thread(target=self._serve, args=(sock, number), daemon=True)
                self._threads.append(t)
            t.start()

    def _serve(self, sock, number):
        rfile = sock.makefile("rb")
        segments = 0
        try:
            while not self._stop.is_set():
                request = self._read_request(sock, rfile, number)
                # The client sends nothing else between its requests.
                request["segments"] = _data_segments_in(sock) - segments
                segments += request["segments"]
                if not self._answer(sock, request):
                    break
        except (_ClientGone, OSError):
            pass
        finally:
            rfile.close()
            with self._lock:
                self._sockets.discard(sock)
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def _read_request(self, sock, rfile, number) -> dict:
        parts = _read_line(rfile).decode("latin-1").split(" ")
        if len(parts) != 3:
            raise _ClientGone("bad request line")
        method, path, version = parts
        headers = []
        while True:
            line = _read_line(rfile).decode("latin-1")
            if line == "":
                break
            name, sep, value = line.partition(":")
            if not sep:
                raise _ClientGone("bad header line")
            headers.append([name, value.strip(" \t")])
        if (_header(headers, "Expect") or "").lower() == "100-continue":
            sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        chunked = "chunked" in (_header(headers, "Transfer-Encoding") or "").lower()
        if chunked:
            raw = _read_chunked(rfile)
        else:
            length = _header(headers, "Content-Length")
            raw = _read_exact(rfile, int(length)) if length else b""
        text = raw.decode("utf-8", "replace")
        try:
            parsed = json.loads(text) if text else None
        except ValueError:
            parsed = None
        return {"connection": number, "method": method, "path": path,
                "version": version, "headers": headers, "chunked": chunked,
                "body": text, "json": parsed, "dialect": _dialect(parsed)}

    # --- answers ---------------------------------------------------------

    def _take_step(self, request) -> dict:
        with self._lock:
            index = min(self._next_step, len(self.steps) - 1)
            self._next_step += 1
            request["step"] = index
            fault = protocol_fault(request)
            if fault:
                request["fault"] = fault
                self._faults.append(fault)
            self._requests.append(request)
            if self._log:
                self._log.write(json.dumps(request) + "\n")
                self._log.flush()
        return self.steps[index]

    def _answer(self, sock, request) -> bool:
        """Send the scripted answer; return False to close the connection."""
        step = self._take_step(request)
        if request.get("fault"):
            step = {"status": 400, "raw_body": request["fault"]}
        elif (request["dialect"] == "jsonrpc" and "id" not in request["json"]
              and int(step.get("status", 200)) == 200):
            step = {"status": 204}
        if step.get("stall") and self._stop.wait(float(step["stall"])):
            return False
        if step.get("close_without_answer"):
            return False
        body = self._body(step, request)
        extra = [tuple(h) for h in step.get("headers", [])]
        names = {n.lower() for n, _ in extra}
        if step.get("gzip_padding"):
            body = _gzip_padded(body, int(step["gzip_padding"]))
            extra.append(("Content-Encoding", "gzip"))
        elif step.get("gzip") and _gzip_allowed(_header(request["headers"], "Accept-Encoding")):
            body = gzip_module.compress(body)
            extra.append(("Content-Encoding", "gzip"))
        status = int(step.get("status", 200))
        reason = step.get("reason")
        if reason is None:
            try:
                reason = http.HTTPStatus(status).phrase
            except ValueError:
                reason = "Unknown"
        keep_alive = self._keep_alive(request) and not step.get("close_after")
        sent = body
        head = [f"HTTP/1.1 {status} {reason}"]
        has_json = any(k in step for k in ("body", "reply", "refuse")) or step.get("echo_tag")
        if "content-type" not in names and has_json:
            head.append("Content-Type: application/json")
        if "content-length" not in names and status != 204:
            if step.get("truncate_body"):
                sent = body[:len(body) // 2]
                head.append(f"Content-Length: {max(len(body), len(sent) + 16)}")
            else:
                head.append(f"Content-Length: {len(body)}")
        if not keep_alive and "connection" not in names:
            head.append("Connection: close")
        head += [f"{n}: {v}" for n, v in extra]
        sock.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + sent)
        return keep_alive and not step.get("truncate_body")

    @staticmethod
    def _body(step, request) -> bytes:
        if "raw_bytes" in step:
            return step["raw_bytes"]
        if "raw_body" in step:
            return step["raw_body"].encode("utf-8")
        if "reply" in step or "refuse" in step:
            return json.dumps(_answer_in_dialect(step, request)).encode()
        if not step.get("echo_tag"):
            return json.dumps(step["body"]).encode() if "body" in step else b""
        body = dict(step.get("body") or {})
        for payload in ("arguments", "result"):
            if payload in body:
                body[payload] = _as_asked(body[payload], _asked(request), step)
        member = "id" if request["dialect"] == "jsonrpc" else "tag"
        tag = request["json"].get(member) if isinstance(request["json"], dict) else None
        if tag is not None:
            body[member] = _offset(tag, step)
        return json.dumps(body).encode()

    @staticmethod
    def _keep_alive(request) -> bool:
        connection = (_header(request["headers"], "Connection") or "").lower()
        if request["version"] == "HTTP/1.0":
            return "keep-alive" in connection
        return "close" not in connection


def _offset(tag, step):
    """The tag or id to echo: the request's, moved by the step's tag_offset."""
    if isinstance(tag, int) and not isinstance(tag, bool):
        return tag + int(step.get("tag_offset", 0))
    return tag


def _asked(request):
    """The arguments of a request, in either protocol."""
    parsed = request["json"] if isinstance(request["json"], dict) else {}
    asked = parsed.get("params" if request["dialect"] == "jsonrpc" else "arguments")
    return asked if isinstance(asked, dict) else {}


def _as_asked(reply, asked, step):
    """A reply's torrents as a table when the request asked for one."""
    fields = asked.get("fields")
    torrents = reply.get("torrents") if isinstance(reply, dict) else None
    if (asked.get("format") != "table" or step.get("objects") or not isinstance(fields, list)
            or not isinstance(torrents, list) or (torrents and isinstance(torrents[0], list))):
        return reply
    rows = [list(fields)] + [[t.get(f) for f in fields] if isinstance(t, dict) else t
                             for t in torrents]
    return dict(reply, torrents=rows)


def _answer_in_dialect(step, request):
    """The answer of a reply or refuse step in the request's protocol."""
    parsed = request["json"] if isinstance(request["json"], dict) else {}
    if request["dialect"] == "jsonrpc":
        answer = {"jsonrpc": "2.0"}
        if "refuse" in step:
            answer["error"] = {"code": step.get("error_code", HTTP_ERROR_CODE),
                               "message": step.get("error_message", HTTP_ERROR_MESSAGE),
                               "data": {"error_string": step["refuse"]}}
        else:
            reply = step["reply"]
            answer["result"] = _as_asked(snake_keys(reply), _asked(request), step) \
                if reply is not None else {}
        if not step.get("no_tag"):
            answer["id"] = _offset(parsed.get("id"), step)
        return answer
    answer = {"result": step.get("refuse", "success")}
    if step.get("reply") is not None:
        answer["arguments"] = _as_asked(step["reply"], _asked(request), step)
    if parsed.get("tag") is not None and not step.get("no_tag"):
        answer["tag"] = _offset(parsed["tag"], step)
    return answer


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, help="JSON file: a list of steps")
    parser.add_argument("--port-file", required=True, help="written once listening")
    parser.add_argument("--log", required=True, help="JSON lines, one per request")
    parser.add_argument("--max-seconds", type=float, default=600.0,
                        help="exit after this long even if never signalled")
    args = parser.parse_args(argv)
    with open(args.script, encoding="utf-8") as f:
        steps = json.load(f)
    if isinstance(steps, dict):
        steps = steps.get("steps", [steps])
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    with FakeDaemon(steps, log_path=args.log) as server:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{server.port}\n")
        os.replace(tmp, args.port_file)
        stop.wait(args.max_seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
