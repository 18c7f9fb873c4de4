"""A loopback TCP relay that counts the connections made through it.

Put in front of an RPC port it shows how many TCP connections a client
opened during a run, how many bytes went each way and what the client sent
(requests()); drop_idle() closes kept-alive connections the way a server
would, to test that a client reconnects. With drop_answers_to, a request
whose bytes hold one of those texts reaches the daemon, but its answer never
reaches the client: the relay closes the connection instead.
"""

import socket
import threading
import time


class _Pair:
    """One relayed connection: client socket, upstream socket, last activity."""

    def __init__(self, client, upstream):
        self.client = client
        self.upstream = upstream
        self.last_from_upstream = True  # nothing asked yet counts as idle
        self.asked = bytearray()  # what the client sent since the last answer
        self.last_activity = time.monotonic()
        self.closed = False
        self.pumps_left = 2

    def close(self):
        """Shut both sockets down; the pump threads wake up and release them."""
        self.closed = True
        for s in (self.client, self.upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def pump_done(self):
        self.pumps_left -= 1
        if self.pumps_left == 0:
            self.client.close()
            self.upstream.close()


class RpcConnectionCounter:
    """Context manager: relay 127.0.0.1:.port -> 127.0.0.1:target_port."""

    def __init__(self, target_port, drop_answers_to=()):
        self.target = ("127.0.0.1", target_port)
        self.drop_answers_to = drop_answers_to
        self._lock = threading.Lock()
        self._pairs = []
        self._threads = []
        self._accepted = 0
        self._received = 0  # bytes from upstream
        self._sent = 0  # bytes to upstream
        self._sent_bytes = bytearray()  # what the clients sent, in order
        self._stop = threading.Event()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self._listener.settimeout(0.1)
        self.port = self._listener.getsockname()[1]
        self._acceptor = threading.Thread(target=self._accept_loop, daemon=True)
        self._acceptor.start()

    @property
    def connections(self) -> int:
        """Number of TCP connections accepted so far."""
        with self._lock:
            return self._accepted

    def reset(self):
        """Starts the counts of connections and bytes anew."""
        with self._lock:
            self._accepted = self._received = self._sent = 0
            self._sent_bytes.clear()

    def sent(self) -> bytes:
        """Every byte the clients sent upstream since the start or the last
        reset(), the connections' in the order they came."""
        with self._lock:
            return bytes(self._sent_bytes)

    def counts(self):
        """(connections, bytes from upstream, bytes to it) since the start or
        the last reset()."""
        with self._lock:
            return self._accepted, self._received, self._sent

    def open_connections(self) -> int:
        """Relayed connections not yet closed by either side."""
        with self._lock:
            return sum(1 for p in self._pairs if not p.closed)

    def drop_idle(self, min_idle=0.0) -> int:
        """Close connections whose last exchange was an answer from upstream
        (so no request is pending) and that were quiet for min_idle seconds.
        Returns how many were closed."""
        now = time.monotonic()
        with self._lock:
            idle = [p for p in self._pairs
                    if not p.closed and p.last_from_upstream
                    and now - p.last_activity >= min_idle]
            for p in idle:
                p.close()
        return len(idle)

    def close(self):
        self._stop.set()
        self._acceptor.join(timeout=5)
        self._listener.close()
        with self._lock:
            for p in self._pairs:
                if not p.closed:
                    p.close()
            threads = list(self._threads)
        for t in threads:
            t.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                client, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            client.settimeout(None)
            try:
                upstream = socket.create_connection(self.target, timeout=5)
                upstream.settimeout(None)
            except OSError:
                client.close()
                with self._lock:
                    self._accepted += 1
                continue
            # Without it, Nagle's algorithm meets the peer's delayed ACK and
            # every relayed exchange waits some 20-40 ms.
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            pair = _Pair(client, upstream)
            with self._lock:
                self._accepted += 1
                self._pairs.append(pair)
                for src, dst, up in ((client, upstream, False), (upstream, client, True)):
                    t = threading.Thread(target=self._pump, args=(pair, src, dst, up),
                                         daemon=True)
                    self._threads.append(t)
                    t.start()

    def _pump(self, pair, src, dst, from_upstream):
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            # A relay that answered nothing itself would be seen by the
            # kernel as an exchange of turns and delay its acknowledgements
            # by up to 40 ms, while the daemon holds back each piece of a
            # large answer until the one before is acknowledged: the hop
            # would add stalls of its own to whatever passes.
            try:
                src.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
            except OSError:
                pass
            # Recorded before forwarding: once the client holds the answer,
            # drop_idle() must already see the connection as idle.
            with self._lock:
                pair.last_from_upstream = from_upstream
                pair.last_activity = time.monotonic()
                if from_upstream:
                    self._received += len(data)
                    dropped = any(text in pair.asked for text in self.drop_answers_to)
                    pair.asked.clear()
                    if dropped:
                        pair.close()
                        break
                else:
                    self._sent += len(data)
                    self._sent_bytes += data
                    pair.asked += data
            try:
                dst.sendall(data)
            except OSError:
                break
        # Pass the half-close on, so each side sees the other's EOF.
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        with self._lock:
            if not pair.closed and from_upstream:
                pair.close()
            pair.pump_done()
