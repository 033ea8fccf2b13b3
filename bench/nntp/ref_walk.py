#!/usr/bin/env python3
"""Reference lock-step walk for timing comparisons: per group GROUP and STAT <last>, then
per article HEAD, BODY and LAST, one command per round trip, reading with a buffered
reader (the lower bound of this dialogue on a given server).

usage: ref_walk.py HOST PORT N GROUP...     QUICKACK=1: TCP_QUICKACK after every send
"""
import os, socket, sys, time

QUICKACK = os.environ.get('QUICKACK') == '1'


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    host, port, n, groups = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    t0 = time.time()
    s = socket.create_connection((host, port), timeout=60)
    f = s.makefile('rb', buffering=1 << 16)

    def cmd(c):
        s.sendall(c + b'\r\n')
        if QUICKACK:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return f.readline()

    def block():
        size = 0
        while True:
            l = f.readline()
            if l in (b'.\r\n', b''):
                return size
            size += len(l)

    f.readline()
    total = 0
    for g in groups:
        r = cmd(b'GROUP ' + g.encode())
        if not r.startswith(b'211'):
            raise SystemExit('GROUP %s: %r' % (g, r))
        cmd(b'STAT ' + r.split()[3])
        for i in range(n):
            if cmd(b'HEAD').startswith(b'221'):
                block()
            if cmd(b'BODY').startswith(b'222'):
                block()
            total += 1
            if i + 1 < n and not cmd(b'LAST').startswith(b'223'):
                break
    s.sendall(b'QUIT\r\n')
    dt = time.time() - t0
    print('ref_walk%s: %d articles in %.3f s' % ('+quickack' if QUICKACK else '', total, dt))


if __name__ == '__main__':
    main()
