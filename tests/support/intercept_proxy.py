"""A loopback HTTPS proxy that answers for any host from scripted Routes.

Clients pointed at it with HTTPS_PROXY believe they talk to the real
origin: CONNECT is accepted for any host, and the tunnel is terminated with
a certificate for that host from the test CA.
"""

from .http_fixture import (Answer, BadRequest, Routes, read_request,
                           send_answer, serve_http, split_authority)
from .https_server import LoopbackServer

CONNECT_OK = b"HTTP/1.1 200 Connection established\r\n\r\n"


class InterceptProxy(LoopbackServer):
    """`with InterceptProxy(ca, routes) as p: p.url, p.port, p.log`.

    Routes are looked up with the CONNECT host (or, for absolute-form
    requests like `GET http://host/path`, the URL's host).
    """

    def __init__(self, ca, routes=None, refuse_connect=False, alpn=True,
                 log=None):
        super().__init__(log)
        self.ca, self.refuse_connect, self.alpn = ca, refuse_connect, alpn
        self.routes = routes if routes is not None else Routes()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def environment(self):
        """Proxy variables that send every fetch of a child process here.

        Only loopback bypasses it (an RPC peer or HttpsServer on 127.0.0.1).
        The child is also told to trust the test CA.
        """
        env = self.ca.trust_environment()
        for name in ("https_proxy", "http_proxy", "all_proxy"):
            env[name] = env[name.upper()] = self.url
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost,::1"
        return env

    def handle_connection(self, conn):
        # Unbuffered while looking for CONNECT: the TLS bytes that follow
        # it must stay in the socket for the handshake.
        conn.use_reader(buffered=False)
        try:
            first = read_request(conn)
        except BadRequest as e:
            self.log.error(conn.number, str(e))
            send_answer(conn, Answer(400), self.stop_event, keep_alive=False)
            return
        if first is None:
            return
        if first.method.upper() != "CONNECT":
            conn.use_reader(buffered=True)
            serve_http(conn, self.routes, self.log, self.stop_event, first=first)
            return
        self._tunnel(conn, first)

    def _tunnel(self, conn, request):
        host = split_authority(request.target)[0]
        request.host = host
        self.log.record(request)
        if self.refuse_connect or not host:
            send_answer(conn, Answer(403, body=b"CONNECT refused\n"),
                        self.stop_event, keep_alive=False)
            return
        conn.send(CONNECT_OK)
        conn.start_tls(self.ca.server_context(host, alpn=self.alpn))
        self.log.handshake_done(conn)
        serve_http(conn, self.routes, self.log, self.stop_event, tunnel_host=host)
