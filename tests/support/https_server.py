"""A threaded loopback HTTPS (or plain HTTP) server that serves Routes."""

import socketserver
import threading

from .http_fixture import Conn, RequestLog, Routes, serve_http

MODES = ("tls", "plain", "silent")  # silent: accepts TCP, never speaks


class _TCPServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    block_on_close = False  # LoopbackServer.stop waits for its connections

    def __init__(self, owner):
        self.owner = owner
        super().__init__(("127.0.0.1", 0), _Handler)

    def handle_error(self, request, client_address):
        pass  # LoopbackServer records errors in its log


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.server.owner._serve_socket(self.request)


class LoopbackServer:
    """Accepts on 127.0.0.1 (a free port); one handle_connection per client.

    stop() ends stalls, wakes blocked connections and waits for them, so
    nothing is left running after a `with` block.
    """

    def __init__(self, log=None):
        self.log = log if log is not None else RequestLog()
        self.stop_event = threading.Event()
        self._active = set()
        self._cond = threading.Condition()
        self._server = None
        self._thread = None

    def handle_connection(self, conn):
        raise NotImplementedError

    @property
    def active_connections(self):
        with self._cond:
            return len(self._active)

    @property
    def port(self):
        return self._server.server_address[1]

    def start(self):
        self._server = _TCPServer(self)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()
        return self

    def stop(self, timeout=10.0):
        if self._server is None:
            return
        self.stop_event.set()
        self._server.shutdown()
        with self._cond:
            for conn in self._active:
                conn.abort()
            self._cond.wait_for(lambda: not self._active, timeout)
        self._server.server_close()
        self._thread.join(timeout)
        self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _serve_socket(self, sock):
        conn = Conn(sock, self.log.new_connection())
        with self._cond:
            if self.stop_event.is_set():
                conn.close()
                return
            self._active.add(conn)
        try:
            self.handle_connection(conn)
        except (OSError, ValueError) as e:  # ssl.SSLError is an OSError
            self.log.error(conn.number, repr(e))
        finally:
            with self._cond:
                self._active.discard(conn)
                self._cond.notify_all()
            conn.close()


class HttpsServer(LoopbackServer):
    """`with HttpsServer(ca, routes) as s: s.url("/x"), s.port, s.log`.

    The certificate covers `names` (default localhost and 127.0.0.1).
    mode "plain" serves HTTP without TLS; "silent" accepts connections and
    never answers, not even a TLS handshake.
    """

    def __init__(self, ca=None, routes=None, names=("localhost", "127.0.0.1"),
                 mode="tls", alpn=True, log=None):
        super().__init__(log)
        if mode not in MODES:
            raise ValueError("mode must be one of %s" % (MODES,))
        if mode == "tls":
            if ca is None:
                raise ValueError("TLS mode needs a TestCA")
            ca.cert_for(*names)  # now, rather than inside the first handshake
        self.ca, self.names, self.mode, self.alpn = ca, tuple(names), mode, alpn
        self.routes = routes if routes is not None else Routes()

    @property
    def scheme(self):
        return "http" if self.mode == "plain" else "https"

    def url(self, path="/", host="127.0.0.1"):
        return "%s://%s:%d%s" % (self.scheme, host, self.port, path)

    def handle_connection(self, conn):
        if self.mode == "silent":
            while conn.sock.recv(4096):  # ends at EOF, idle timeout or stop
                pass
            return
        if self.mode == "tls":
            conn.start_tls(self.ca.server_context(*self.names, alpn=self.alpn))
            self.log.handshake_done(conn)
        serve_http(conn, self.routes, self.log, self.stop_event)
