#!/usr/bin/env python3
"""End to end: HotSyncs of HotSync.exe and the real Zennet.dll under Wine against INN's
nnrpd serving NNTP over TLS on 127.0.0.1:563 and :443, with certificates made for the run
and the run's authority trusted in the Wine prefix's root store.

1. A HotSync with login over TLS on 563 gives the handheld the very records a HotSync over
   plain TCP gives; a second one posts an article over TLS, which reaches the server.
2. A certificate for another name (on 443), an expired one and one from an authority
   nobody trusts each end with their log line; nnrpd's log shows no login and no command;
   the HotSync goes on as with a server that cannot be reached.
3. A server that closes in the middle of a handshake record, and one speaking plain NNTP
   on 563, end with their log lines, no hang.
Ports 563 and 443 are shared by both Windows suites: a lock file takes turns.
"""
import fcntl
import json
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

from e2e_support import (BIN, SRC, WINE, Nntp, check, db, entries, finish, hh, hotsync,
                         post_fixtures, run, start_inn, stop_inn, winpath)


def free_port():
    """A port nothing listens on, for the instance's plain side."""
    for port in range(12461, 12500):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) != 0:
                return port
    raise SystemExit("no free port in 12461-12499")


PORT = free_port()  # the instance's plain port
GROUP = "e2e.tls"
LOCK = "/tmp/zennet-tls-e2e.lock"
NNRPD = SRC / "scripts" / "inn" / "start-tls-nnrpd.sh"


def secure_line(reason):
    return (22, 1, "Zennet - Secure connection to server localhost failed: %s." % reason)


def write_config(path, user, port):
    cfg = {"server": "localhost", "port": port, "user": "alice", "password": "secret",
           "name": "Tess TLS", "email": "tess@example.org",
           "groups": [{"name": GROUP, "max": 50, "size": 30000, "new_only": 0,
                       "leave_old": 1}]}
    path.write_text(json.dumps(cfg), encoding="utf-8")
    run("python3", SRC / "scripts" / "znconfig.py", path, user)


def handheld(palm):
    """Every database of the handheld folder with its records."""
    return {p.stem: db(palm, p.stem) for p in sorted(palm.glob("*.pdb"))}


class FakeServer:
    """One connection on 127.0.0.1:port answered with given bytes, then closed."""

    def __init__(self, port, data, hang_up):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(4)
        self.sock.settimeout(120)
        self.got = b""
        self.thread = threading.Thread(target=self.serve, args=(data, hang_up), daemon=True)
        self.thread.start()

    def serve(self, data, hang_up):
        try:
            c, _ = self.sock.accept()
            c.settimeout(20)
            c.recv(4096)  # the ClientHello
            c.sendall(data)
            try:
                while not hang_up:
                    more = c.recv(4096)
                    if not more:
                        break
                    self.got += more
            except OSError:
                pass
            c.close()
        except OSError:
            pass

    def close(self):
        self.thread.join(30)
        self.sock.close()


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-tls-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    inn, certs = work / "inn", work / "certs"
    log, cfg = work / "hotsync.log", work / "user.json"
    lock = open(LOCK, "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    trusted = False
    nnrpd_ports = []

    def nnrpd(port, cert):
        run("bash", NNRPD, inn, str(port), certs / (cert + ".pem"), certs / (cert + ".key"),
            certs / "ca.pem", stdout=subprocess.DEVNULL)
        nnrpd_ports.append(port)
        return inn / "log" / ("nnrpd-%d.log" % port)

    def stop_nnrpd(port):
        subprocess.run(["bash", str(NNRPD), str(inn), str(port), "--stop"])

    def sync(port, name, post=None):
        """A HotSync of a new handheld user (its own folder and handheld)."""
        palm, user = work / name / "palm", work / name / "user"
        palm.mkdir(parents=True)
        if post:
            hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk", [(1, post)])
        write_config(cfg, user, port)
        rc, text = hotsync(user, palm, log)
        print("--- %s\n%s" % (name, text))
        check(rc == 0, "%s: HotSync exits 0 (%d)" % (name, rc))
        return palm, entries(text)

    try:
        run("bash", SRC / "tests" / "support" / "tls" / "make-certs.sh", certs,
            stdout=subprocess.DEVNULL)
        start_inn(PORT, inn, "--auth", "alice:secret", "--groups", GROUP)
        post_fixtures("--dir", inn, "--port", str(PORT), "--user", "alice", "--password",
                      "secret", "--groups", GROUP, "--bulk", GROUP + "=6")
        run(WINE, str(BIN / "zntrust.exe"), "add", winpath(certs / "ca.der"))
        trusted = True

        # --- 1. login, download and post over TLS
        good_log = nnrpd(563, "good")
        plain_palm, plain_log = sync(PORT, "plain")
        tls_palm, tls_log = sync(563, "tls")
        check([e for e in tls_log if e[0] == 22] == [], "no failure line over TLS %s" % tls_log)
        check(tls_log == plain_log, "the same log over TLS as over TCP")
        got, want = handheld(tls_palm), handheld(plain_palm)
        check(len(want.get("ZNSecondary", [])) >= 6, "the plain HotSync downloaded the group")
        check(got == want, "the handheld gets the same records over TLS (%s vs %s)"
              % (sorted(got), sorted(want)))
        posted = b"Sent over TLS\0Encrypted all the way: caf\xe9.\0" + GROUP.encode() + b"\0none\0"
        post_palm, post_log = sync(563, "tls-post", posted)
        check([e for e in post_log if e[0] == 22] == [], "posting over TLS: no failure line")
        check(db(post_palm, "ZNPosted") == [], "the article left ZNPosted")
        a = Nntp(port=PORT, user="alice", password="secret")
        subjects = [raw for raw in a.articles(GROUP) if b"Subject: Sent over TLS" in raw]
        check(len(subjects) == 1, "the article posted over TLS is on the server")
        said = good_log.read_text(errors="replace")
        check("user alice" in said and "post ok" in said,
              "nnrpd logged the TLS login and the post:\n" + said)
        stop_nnrpd(563)

        # --- 2. certificate failures: a log line, no login, the row goes on
        _, unreachable = sync(1, "unreachable")
        rest = unreachable[1:]
        check(unreachable[:1] == [(22, 1, "Zennet - Could not connect to server localhost.")],
              "an unreachable server's line %s" % unreachable[:1])
        for port, cert, reason in (
                (443, "other", "the certificate is issued for another name"),
                (563, "expired", "the certificate is expired or not yet valid"),
                (563, "untrusted", "the certificate is not trusted")):
            server_log = nnrpd(port, cert)
            _, got_log = sync(port, cert)
            check(got_log[:1] == [secure_line(reason)], "%s: %s" % (cert, got_log[:1]))
            check(got_log[1:] == rest, "%s: the row goes on as for an unreachable server (%s)"
                  % (cert, got_log[1:]))
            said = server_log.read_text(errors="replace")
            # Over TLS 1.2 the client's check comes after the handshake: nnrpd sees a
            # connection that sends nothing (no_success_auth: no AUTHINFO) and is reset.
            check("no_success_auth" in said and "can't read" in said,
                  "%s: nnrpd saw the connection end:\n%s" % (cert, said))
            check(not [l for l in said.splitlines() if "authenticator" in l or "user alice" in l
                       or " group " in l or " post" in l],
                  "%s: nnrpd got no command:\n%s" % (cert, said))
            stop_nnrpd(port)

        # --- 3. servers that break the handshake
        for name, data, reason in (
                ("closes mid-record", b"\x16\x03\x03\x00\x60\x02\x00\x00",
                 "the server closed the connection"),
                ("plain NNTP", b"200 inn-test.invalid NNRP server ready\r\n",
                 "the server does not speak TLS on this port")):
            fake = FakeServer(563, data, name == "closes mid-record")
            _, got_log = sync(563, name.replace(" ", "-"))
            fake.close()
            check(got_log[:1] == [secure_line(reason)], "%s: %s" % (name, got_log[:1]))
            check(got_log[1:] == rest, "%s: the row goes on (%s)" % (name, got_log[1:]))
            check(b"AUTHINFO" not in fake.got, "%s: no AUTHINFO sent" % name)
    finally:
        for port in nnrpd_ports:
            stop_nnrpd(port)
        stop_inn(inn, wipe=True)
        if trusted:
            subprocess.run([WINE, str(BIN / "zntrust.exe"), "remove", winpath(certs / "ca.der")])
        fcntl.flock(lock, fcntl.LOCK_UN)
    return finish(work)


if __name__ == "__main__":
    raise SystemExit(main())
