"""A news server with faults: a proxy on loopback in front of INN that passes the dialogue
through and, at one chosen reply of a run, closes, stalls, answers with an error code of
its own, or cuts the reply at a byte. Replies are counted over all the run's connections,
the greeting of each connection included.

Over TLS (a listener on 563 or 443 in front of an nnrpd serving TLS) the proxy sees only
records: it passes the bytes through and, at one byte of the server's side, counted over
all the run's connections, closes the connection, stalls, or pauses."""
import math
import random
import socket
import threading
import time

# Replies that a text block follows (by status code).
BLOCK_CODES = {b"100", b"101", b"215", b"220", b"221", b"222", b"224", b"225", b"230", b"231"}
ERROR_REPLIES = [b"400 torture: service going down\r\n", b"403 torture: internal fault\r\n",
                 b"411 torture: no such newsgroup\r\n", b"423 torture: no such article\r\n",
                 b"480 torture: authentication required\r\n", b"500 torture: what?\r\n",
                 b"502 torture: access denied\r\n", b"503 torture: program fault\r\n"]


class Plan:
    """One fault: kind ("close", "stall", "slow", "error", "cut") at reply number `at`."""

    def __init__(self, kind, at, stall=0.0, cut=0.0, error=b""):
        self.kind, self.at, self.stall, self.cut, self.error = kind, at, stall, cut, error

    def __str__(self):
        extra = {"stall": " for %.0f s" % self.stall, "slow": " for %.1f s" % self.stall,
                 "cut": " at %.0f%% of its bytes" % (self.cut * 100),
                 "error": " with %r" % self.error.decode().strip()}.get(self.kind, "")
        return "server %s at reply %d%s" % (self.kind, self.at, extra)


def draw_plan(rng, long_stall_share, timeout_s):
    kind = rng.choices(["close", "stall", "slow", "error", "cut"], [3, 1, 1, 3, 3])[0]
    at = rng.randrange(0, 90)
    if kind == "stall" and rng.random() >= long_stall_share:
        kind = "slow"
    return Plan(kind, at, stall=timeout_s + 5 if kind == "stall" else rng.uniform(0.2, 2.5),
                cut=rng.random(), error=rng.choice(ERROR_REPLIES))


class BytePlan:
    """A fault of the TLS stream: kind ("close", "stall", "slow") at byte `at` of what the
    server sends."""

    def __init__(self, kind, at, stall=0.0):
        self.kind, self.at, self.stall = kind, at, stall

    def __str__(self):
        extra = {"stall": " for %.0f s" % self.stall, "slow": " for %.1f s" % self.stall}
        return "TLS server %s at byte %d of its stream%s" % (
            self.kind, self.at, extra.get(self.kind, ""))


def draw_byte_plan(rng, long_stall_share, timeout_s):
    kind = rng.choices(["close", "stall", "slow"], [4, 1, 1])[0]
    # Log-uniform: the handshake's first few kilobytes as often as the articles after it.
    at = int(math.exp(rng.uniform(0, math.log(300000))))
    if kind == "stall" and rng.random() >= long_stall_share:
        kind = "slow"
    return BytePlan(kind, at, stall=timeout_s + 5 if kind == "stall" else rng.uniform(0.2, 2.5))


class FaultProxy:
    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.lock = threading.Lock()
        self.plan = None
        self.count = 0
        self.bytes = 0           # bytes the TLS servers sent in this run
        self.hit = None          # what the fault met: "the reply to GROUP", ...
        self.trace = []          # each plain connection's commands and first reply lines
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def arm(self, plan):
        with self.lock:
            self.plan, self.count, self.hit = plan, 0, None
            self.bytes = 0
            self.trace = []

    def listen_tls(self, port, upstream):
        """Passes 127.0.0.1:port through to the TLS server on upstream, with the plan's
        byte faults; raises OSError when the port cannot be bound."""
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        s.listen(16)
        threading.Thread(target=self._accept_raw, args=(s, upstream), daemon=True).start()

    def _accept_raw(self, listener, upstream):
        while True:
            c, _ = listener.accept()
            threading.Thread(target=self._serve_raw, args=(c, upstream), daemon=True).start()

    def _serve_raw(self, client, upstream):
        try:
            up = socket.create_connection(("127.0.0.1", upstream), timeout=120)
        except OSError:
            client.close()
            return

        def ahead():  # client to server, untouched
            try:
                while True:
                    data = client.recv(65536)
                    if not data:
                        break
                    up.sendall(data)
            except OSError:
                pass
            try:
                up.shutdown(socket.SHUT_WR)
            except OSError:
                pass

        threading.Thread(target=ahead, daemon=True).start()
        try:
            while True:
                data = up.recv(65536)
                if not data:
                    break
                with self.lock:
                    start = self.bytes
                    self.bytes += len(data)
                    fault = self.plan if (isinstance(self.plan, BytePlan) and
                                          start <= self.plan.at < self.bytes) else None
                    if fault:
                        self.hit = "byte %d of the TLS stream" % fault.at
                if fault is None:
                    client.sendall(data)
                    continue
                client.sendall(data[:fault.at - start])
                time.sleep(fault.stall)
                if fault.kind != "slow":
                    break
                client.sendall(data[fault.at - start:])
        except OSError:
            pass
        finally:
            for s in (client, up):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def _next(self, what):
        """The fault for the next reply, or None."""
        with self.lock:
            n = self.count
            self.count += 1
            if isinstance(self.plan, Plan) and self.plan.at == n:
                self.hit = what
                return self.plan
            return None

    def _accept(self):
        while True:
            c, _ = self.listener.accept()
            threading.Thread(target=self._serve, args=(c,), daemon=True).start()

    def _serve(self, client):
        up = None
        try:
            up = socket.create_connection(("127.0.0.1", self.upstream), timeout=120)
            uf, cf = up.makefile("rb"), client.makefile("rb")
            if not self._answer(client, self._next("the greeting"), uf.readline()):
                return
            while True:
                line = cf.readline()
                if not line:
                    return
                verb = line.split(b" ", 1)[0].strip().upper()
                fault = self._next("the reply to " + verb.decode("latin-1", "replace"))
                if fault and fault.kind == "error":
                    # Answered here instead of by INN; the dialogue goes on.
                    client.sendall(fault.error)
                    continue
                if fault and fault.kind in ("close", "stall"):
                    self._answer(client, fault, b"")
                    return
                up.sendall(line)
                reply = uf.readline()
                self.trace.append("%d> %s%d< %s" % (
                    client.fileno(), line.decode("latin-1"), client.fileno(),
                    reply.decode("latin-1")))
                if reply[:3] in BLOCK_CODES:
                    while True:
                        l = uf.readline()
                        reply += l
                        if not l or l == b".\r\n":
                            break
                if not self._answer(client, fault, reply):
                    return
                if verb == b"POST" and reply[:3] == b"340":
                    article = b""
                    while True:
                        l = cf.readline()
                        if not l:
                            return
                        article += l
                        if l == b".\r\n":
                            break
                    fault = self._next("the reply to the posted article")
                    if fault and fault.kind in ("close", "error", "stall"):
                        # The article never reaches the server.
                        self._answer(client, fault, b"")
                        return
                    up.sendall(article)
                    reply = uf.readline()
                    self.trace.append("%d> (the article, %d bytes)\n%d< %s" % (
                        client.fileno(), len(article), client.fileno(),
                        reply.decode("latin-1")))
                    if not self._answer(client, fault, reply):
                        return
        except OSError:
            return
        finally:
            client.close()
            if up:
                up.close()

    @staticmethod
    def _answer(client, fault, reply):
        """Sends reply as the fault has it; False when the connection ends here."""
        if fault is None:
            client.sendall(reply)
            return True
        if fault.kind == "slow":
            time.sleep(fault.stall)
            client.sendall(reply)
            return True
        if fault.kind == "stall":
            time.sleep(fault.stall)
            return False
        if fault.kind == "error":
            client.sendall(fault.error)
            return False
        if fault.kind == "cut":
            client.sendall(reply[:int(len(reply) * fault.cut)])
            return False
        return False  # close
